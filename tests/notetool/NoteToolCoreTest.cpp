// The note tool's rules without windows: widths, colours, the eraser square, the highlighter, where
// the surface and the palette go, and the saving of notes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "notetool/NoteSaver.h"
#include "notetool/NoteStyle.h"
#include "notetool/Stroke.h"
#include "support/TempFolder.h"
#include "util/SafeFile.h"

namespace orvane {
namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

TEST(NoteStyleTest, StrokeWidthsFollowToolAndSize) {
    struct Case {
        int tool, sizeType, width;
    };
    const Case cases[] = {
        {kToolPen, 1, 2},     {kToolPen, 2, 5},     {kToolPen, 3, 8},     {kToolPen, 4, 11},
        {kToolPen, 0, 10},    {kToolPen, 7, 10},    {kToolPen, -1, 10},    // unknown size types
        {kToolEraser, 1, 32}, {kToolEraser, 4, 32}, {kToolEraser, 9, 32},  // the eraser ignores the size
        {2, 1, 10},           {7, 4, 10},                                  // unknown tools
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrokeWidth(c.tool, c.sizeType), c.width) << c.tool << "/" << c.sizeType;
}

TEST(NoteStyleTest, ColoursKeepPaletteOrderAndUnknownOnesPickTheFirst) {
    const QColor rgb[] = {{20, 20, 20},  {230, 0, 0},    {0, 0, 230}, {230, 230, 230},
                          {230, 230, 0}, {230, 51, 204}, {0, 230, 0}, {27, 183, 199}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(NoteColorIndex(kNoteColors[static_cast<size_t>(i)]), i);
        EXPECT_EQ(ColorFromRef(kNoteColors[static_cast<size_t>(i)]), rgb[i]) << i;
    }
    EXPECT_EQ(kNoteColors[static_cast<size_t>(NoteColorIndex(kDefaultNoteColor))], 230u);
    for (std::uint32_t unknown : {0u, 255u, 0xFFFFFFu, 0x0000E7u})
        EXPECT_EQ(NoteColorIndex(unknown), 0) << unknown;
}

TEST(NoteStyleTest, EraserSquareIsClippedAtTheEdgesAndShiftedWhileDragging) {
    struct Case {
        QPoint p;
        QRect repaint, live;
    };
    const Case cases[] = {
        {{100, 100}, {84, 84, 32, 32}, {85, 86, 32, 32}},
        {{5, 5}, {0, 0, 21, 21}, {1, 2, 21, 21}},                    // a press at (5, 5): 21 × 21 at (1, 2)
        {{16, 16}, {0, 0, 32, 32}, {1, 2, 32, 32}},                  // just inside: nothing clipped
        {{0, 40}, {0, 24, 16, 32}, {1, 26, 16, 32}},                 // left edge only
        {{40, 3}, {24, 0, 32, 19}, {25, 2, 32, 19}},                 // top edge only
        {{-16, 50}, {0, 34, 0, 32}, {1, 36, 0, 32}},                 // nothing left to restore
        {{-30, -30}, {0, 0, 0, 0}, {1, 2, 0, 0}},                    // far outside: no negative size
        {{1919, 1079}, {1903, 1063, 32, 32}, {1904, 1065, 32, 32}},  // right and bottom are not clipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EraserSquare(c.p, false), c.repaint) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(EraserSquare(c.p, true), c.live) << c.p.x() << "," << c.p.y();
    }
}

// A pen segment drawn over a picture of one colour; the pixel in the middle of the line.
QColor DrawnOver(QColor under, std::uint32_t pen, bool semiTransparent) {
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(under);
    DrawPenSegment(picture, {5, 20}, {35, 20}, 5, pen, semiTransparent);
    return picture.pixelColor(20, 20);
}

TEST(NoteStyleTest, HighlighterIsPenAndPicture) {
    struct Case {
        QColor under;
        std::uint32_t pen;
        bool semi;
        QColor result;
    };
    const Case cases[] = {
        {Qt::white, 0x0000E6, true, {230, 0, 0}},          // red over the white board stays red
        {Qt::black, 0x0000E6, true, Qt::black},            // over black it stays black
        {{100, 200, 50}, 0x0000E6, true, {100, 0, 0}},     // each channel ANDed: 100 & 230 = 100
        {{255, 255, 0}, 0xE60000, true, Qt::black},        // blue over yellow
        {{200, 200, 200}, 0x00E6E6, true, {192, 192, 0}},  // 200 & 230 = 192
        {Qt::black, 0x0000E6, false, {230, 0, 0}},         // the plain pen covers
        {{100, 200, 50}, 0xC7B71B, false, {27, 183, 199}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawnOver(c.under, c.pen, c.semi), c.result)
            << c.under.name().toStdString() << " " << c.pen;
}

TEST(NoteStyleTest, PenStrokesComposeAsTheirSegments) {
    QImage background(60, 60, QImage::Format_RGB32);
    background.fill(Qt::white);
    CStroke tap{kToolPen, 11, 4, 0, 0x141414, {{30, 30}}};  // a press without a drag draws nothing
    CStroke line{kToolPen, 8, 3, 0, 0x0000E6, {{10, 10}, {50, 10}, {50, 50}}};
    QImage canvas;
    ComposeNote(canvas, background, {tap, line});
    EXPECT_EQ(canvas.pixelColor(30, 30), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(30, 10), QColor(230, 0, 0));
    EXPECT_EQ(canvas.pixelColor(50, 30), QColor(230, 0, 0));
    EXPECT_EQ(canvas.pixelColor(30, 16), QColor(Qt::white)) << "8 pixels wide, not more";
    // An eraser stroke restores the background squares it passed (without the live shift).
    CStroke eraser{kToolEraser, 32, 3, 0, 0, {{30, 10}}};
    ComposeNote(canvas, background, {tap, line, eraser});
    EXPECT_EQ(canvas.pixelColor(30, 10), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(14, 10), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(13, 10), QColor(230, 0, 0)) << "left of the square (14..45)";
}

TEST(NoteStyleTest, SurfaceCoversTheMonitorWhoseLeftEdgeIsZero) {
    const QSize primary(1920, 1080);
    struct Case {
        std::vector<QRect> monitors;
        QRect expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 1920, 1080}},
        {{{0, 0, 1920, 1080}}, {0, 0, 1920, 1080}},
        {{{1920, 0, 1280, 1024}, {0, 0, 2560, 1440}}, {0, 0, 2560, 1440}},      // the second monitor
        {{{0, 200, 1280, 720}, {0, 0, 1920, 1080}}, {0, 200, 1280, 720}},       // the first one with left 0
        {{{-1280, 0, 1280, 1024}, {1920, 0, 1280, 1024}}, {0, 0, 1920, 1080}},  // none at 0
        {{{0, 0, 0, 0}, {0, 0, 1280, 1024}}, {0, 0, 1920, 1080}},               // the first one is empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceRect(c.monitors, primary), c.expected);
}

TEST(NoteStyleTest, PaletteSitsAtTheRightEdgeAtEveryScale) {
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        double scale;
        QRect touch, drawing;
    };
    const Case cases[] = {
        {1.0, {1747, 280, 173, 109}, {1747, 280, 173, 410}},
        {1.4, {1678, 392, 242, 152}, {1678, 392, 242, 574}},
        {2.0, {1574, 560, 346, 218}, {1574, 560, 346, 820}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteHome(screen, kBoardTouch, c.scale), c.touch) << c.scale;
        EXPECT_EQ(PaletteHome(screen, kBoardWriting, c.scale), c.drawing) << c.scale;
        EXPECT_EQ(PaletteHome(screen, kBoardWhiteboard, c.scale), c.drawing) << c.scale;
    }
    // With scale 2 on a 3840 × 2160 screen: 346 × 820 at x = W − 346, y = 560.
    EXPECT_EQ(PaletteHome({0, 0, 3840, 2160}, kBoardWriting, 2.0), QRect(3494, 560, 346, 820));
    // Dragged somewhere on the screen it keeps its place; only the size follows the mode.
    EXPECT_EQ(PalettePlacement({100, 50, 173, 109}, screen, kBoardWriting, 1.0), QRect(100, 50, 173, 410));
    EXPECT_EQ(PalettePlacement({100, 50, 173, 410}, screen, kBoardTouch, 1.0), QRect(100, 50, 173, 109));
    // Its bottom-right corner off the screen: back to the right edge.
    EXPECT_EQ(PalettePlacement({1800, 900, 173, 410}, screen, kBoardWriting, 1.0),
              QRect(1747, 280, 173, 410));
    EXPECT_EQ(PalettePlacement({-300, 10, 173, 109}, screen, kBoardTouch, 1.0), QRect(1747, 280, 173, 109));
}

TEST(NoteSaverTest, PathsComeFromOneReadingOfTheClock) {
    struct Case {
        LocalDateTime when;
        int copy;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {{2024, 3, 5, 14, 7, 9}, 1, "/d/NoteSave/2024-03-05", "20240305_140709.jpg"},
        {{2024, 3, 5, 14, 7, 9}, 2, "/d/NoteSave/2024-03-05", "20240305_140709_2.jpg"},
        {{2024, 3, 5, 23, 59, 59}, 1, "/d/NoteSave/2024-03-05", "20240305_235959.jpg"},  // before midnight
        {{2024, 3, 6, 0, 0, 0}, 1, "/d/NoteSave/2024-03-06", "20240306_000000.jpg"},     // after it
        {{2023, 12, 31, 23, 59, 59}, 12, "/d/NoteSave/2023-12-31", "20231231_235959_12.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoteDayFolder("/d", c.when), c.folder);
        EXPECT_EQ(NoteFileName(c.when, c.copy), c.name);
    }
    EXPECT_EQ(NotesFolder("/home/t/바탕화면"), "/home/t/바탕화면/NoteSave");
}

QImage TestPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int i = 0; i < 8; ++i)
        DrawPenSegment(picture, {10, 10 + 15 * i}, {width - 10, 20 + 15 * i}, 2 + i,
                       kNoteColors[static_cast<size_t>(i)], false);
    return picture;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest channel difference between a saved note and the picture it was made from, decoded the
// way a picture viewer does (Qt's reader, accurate inverse DCT).
int MaxError(const std::string& path, const QImage& picture) {
    const QImage decoded = QImage(QString::fromStdString(path), "JPG").convertToFormat(QImage::Format_RGB32);
    if (decoded.size() != picture.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y), b = decoded.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    return worst;
}

TEST(NoteSaverTest, SavesWithinTheSameSecondNeverOverwrite) {
    TempFolder desktop;
    const LocalDateTime when{2024, 3, 5, 14, 7, 9};
    const QImage first = TestPicture(133, 141);  // odd sizes: no whole 8 × 8 blocks
    QImage second = first;
    second.fill(Qt::black);
    const NoteSaveResult a = SaveNote(first, desktop.path(), when);
    const NoteSaveResult b = SaveNote(second, desktop.path(), when);
    const NoteSaveResult c = SaveNote(first, desktop.path(), when);
    ASSERT_TRUE(a.saved && b.saved && c.saved);
    const std::string day = desktop / "NoteSave/2024-03-05";
    EXPECT_EQ(a.folder, day);
    EXPECT_EQ(a.path, day + "/20240305_140709.jpg");
    EXPECT_EQ(b.path, day + "/20240305_140709_2.jpg");
    EXPECT_EQ(c.path, day + "/20240305_140709_3.jpg");
    // Each file holds its own picture: quality 100 with full chroma keeps thin coloured lines.
    EXPECT_LE(MaxError(a.path, first), 6);
    EXPECT_LE(MaxError(b.path, second), 2);
    // A baseline JPEG (SOF0) and nothing else in the folder: no temporary file is left behind.
    const std::vector<std::uint8_t> bytes = ReadBytes(a.path);
    const std::vector<std::uint8_t> sof0 = {0xFF, 0xC0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), sof0.begin(), sof0.end()), bytes.end());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(day), std::filesystem::directory_iterator()),
              3);
}

TEST(NoteSaverTest, FailuresNameTheFolderAndLeaveNoFile) {
    TempFolder desktop;
    const LocalDateTime when{2024, 3, 5, 14, 7, 9};
    const QImage picture = TestPicture(64, 64);
    // "NoteSave" is a file: no day folder can be made under it (also when running as root).
    WriteFileBytes(desktop / "NoteSave", "in the way");
    NoteSaveResult result = SaveNote(picture, desktop.path(), when);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.folder, desktop / "NoteSave/2024-03-05");
    EXPECT_TRUE(result.path.empty());
    // No Desktop at all, and no picture.
    EXPECT_FALSE(SaveNote(picture, "", when).saved);
    std::filesystem::remove(desktop / "NoteSave");
    EXPECT_FALSE(SaveNote(QImage(), desktop.path(), when).saved);
    // Once the way is clear the same call succeeds.
    result = SaveNote(picture, desktop.path(), when);
    EXPECT_TRUE(result.saved);
}

// A save killed mid-write leaves its temporary; the next save in that folder, or the next start for
// every day folder, removes it, and never a file of anyone else.
TEST(NoteSaverTest, TemporariesOfKilledSavesAreRemovedAndNothingElse) {
    TempFolder desktop;
    const std::string today = desktop / "NoteSave/2024-03-05", earlier = desktop / "NoteSave/2024-03-04";
    std::filesystem::create_directories(today);
    std::filesystem::create_directories(earlier);
    auto killedSave = [](const std::string& folder) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string temporary = OwnTemporaryPath(folder, "20240305_140709.jpg");
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            (void)!::write(fd, "\xFF\xD8 half a picture", 18);
            ::raise(SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
    };
    killedSave(today);
    killedSave(earlier);
    const std::vector<std::string> others = {
        ".20240305_140709.jpg.Ab12Cd", "notes.txt",
        std::filesystem::path(OwnTemporaryPath(today, "x.jpg")).filename()};
    for (const std::string& name : others)
        WriteFileBytes(today + "/" + name, "not the saver's leftover");
    auto names = [](const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(today).size(), 4u);
    ASSERT_TRUE(SaveNote(TestPicture(32, 32), desktop.path(), LocalDateTime{2024, 3, 5, 14, 7, 9}).saved);
    std::vector<std::string> expected = others;
    expected.push_back("20240305_140709.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(today), expected);
    EXPECT_EQ(names(earlier).size(), 1u);  // another day: left to the start
    EXPECT_EQ(RemoveNoteLeftovers(desktop.path()), 1);
    EXPECT_TRUE(names(earlier).empty());
    EXPECT_EQ(names(today), expected);
}

}  // namespace
}  // namespace orvane
