// The palette and the drawing surface on the real X display: drags drawn, erased, cleared and shown
// again after an expose; the save question's answers; saves that work and saves that fail; the
// writing-mode snapshot; the stacking palette > main window > surface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/XScreen.h"

#include "notetool/NoteStyle.h"
#include "notetool/NoteToolDlg.h"
#include "notetool/NoteToolHost.h"
#include "platform/ScreenSource.h"
#include "settings/Language.h"
#include "settings/Registry.h"
#include "support/TempFolder.h"
#include "uikit/CustomMsgDlg.h"
#include "uikit/ImageButton.h"
#include "uikit/Scale.h"
#include "util/Files.h"
#include "util/LocalTime.h"

namespace orvane {
namespace {

using testing_support::ScreenPicture;
using testing_support::StackingOrder;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;
using testing_support::XRoundTrip;

constexpr QColor kRed{230, 0, 0};

// A main window stand-in: a green topmost box at the top right, hidden for snapshots on request.
class TestHost : public NoteToolHost {
  public:
    TestHost() : window_(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        window_.setAttribute(Qt::WA_ShowWithoutActivating);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, QColor(0, 200, 0));
        window_.setPalette(palette);
        window_.setGeometry(1920 - 173, 0, 173, 279);
    }
    void HideMainWindowForSnapshot(bool hide) override {
        ++hideCalls_;
        window_.setVisible(!hide);
    }
    QWidget* MainWindow() override { return &window_; }

    QWidget window_;
    int hideCalls_ = 0;
};

// Answers the program's message boxes in order and keeps their texts.
class BoxAnswers {
  public:
    BoxAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = dynamic_cast<CCustomMsgDlg*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            texts_.push_back(box->Text());
            const int answer = answers_.empty() ? kIdCancel : answers_.front();
            if (!answers_.empty())
                answers_.pop_front();
            box->done(answer);
        });
        timer_.start(20);
    }
    void Push(int answer) { answers_.push_back(answer); }
    const std::vector<QString>& Texts() const { return texts_; }

  private:
    QTimer timer_;
    std::deque<int> answers_;
    std::vector<QString> texts_;
};

// The limits of the waits: an event of this process, and a repaint reaching the X screen.
constexpr int kEventMs = 5000;
constexpr int kScreenMs = 5000;

// The part of the screen the surface shows when nothing covers it (the palette sits right of it).
const QRect kSurfaceArea(0, 0, 1700, 1080);

// Waits until the X screen's `area` shows `want`; false when it did not within the limit.
bool ScreenShows(const QRect& area, const QImage& want) {
    return QTest::qWaitFor([&] { return ScreenPicture().copy(area) == want; }, kScreenMs);
}

// The position of the last move event a widget received (null before any).
class MoveWatch : public QObject {
  public:
    explicit MoveWatch(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~MoveWatch() override { widget_.removeEventFilter(this); }
    std::optional<QPoint> last() const { return last_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move)
            last_ = static_cast<QMoveEvent*>(event)->pos();
        return false;
    }

  private:
    QWidget& widget_;
    std::optional<QPoint> last_;
};

std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

class NoteToolWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetRegistryRootFolder(folder_ / "config");
        SetRegistryProgramName("TavelonOrvane");
        g_scaleFactor = 1.0;
        desktop_ = folder_ / "Desktop";
        std::filesystem::create_directories(desktop_);
    }
    void TearDown() override {
        palette_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed surfaces
        SetRegistryRootFolder({});
    }

    CNoteToolDlg& Palette(NoteToolHost* host = nullptr) {
        NoteToolTimings timings;
        timings.hideMs = 50;
        timings.snapshotSettleMs = 100;
        timings.confirmMs = 50;
        timings.zOrderMs = 50;
        palette_ = std::make_unique<CNoteToolDlg>(host, timings);
        palette_->SetDesktopFolder([this] { return desktop_; });
        palette_->PositionAndShow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(palette_.get()));
        return *palette_;
    }

    CNoteToolWnd& EnterMode(int command) {
        palette_->OnCommand(command);
        CNoteToolWnd* surface = palette_->Surface();
        EXPECT_NE(surface, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(surface));
        // Up and painted: the screen left of the palette shows the surface's picture.
        EXPECT_TRUE(ScreenShows(kSurfaceArea, surface->Picture().copy(kSurfaceArea)));
        return *surface;
    }

    // A press, moves through `points`, and a release, as a finger or pen would do. QTest hands mouse
    // events to a widget at once: the stroke is complete when this returns.
    static void Drag(QWidget* surface, std::initializer_list<QPoint> points) {
        auto it = points.begin();
        QTest::mousePress(surface, Qt::LeftButton, {}, *it);
        QPoint last = *it;
        for (++it; it != points.end(); ++it) {
            QTest::mouseMove(surface, *it);
            last = *it;
        }
        QTest::mouseRelease(surface, Qt::LeftButton, {}, last);
    }

    std::string DayFolder() const { return NoteDayFolder(desktop_, LocalTimeNow()); }

    TempFolder folder_;
    std::string desktop_;
    std::unique_ptr<CNoteToolDlg> palette_;
};

TEST_F(NoteToolWidgetTest, StrokesAreDrawnErasedClearedAndShownAgainAfterAnExpose) {
    Palette();
    CNoteToolWnd& surface = EnterMode(kNoteWhiteboard);
    EXPECT_EQ(surface.geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(surface.Picture().pixelColor(3, 500), QColor(0, 255, 255)) << "the cyan frame";
    EXPECT_EQ(surface.Picture().pixelColor(960, 540), QColor(Qt::white));

    // Size type 3: an 8-pixel red line.
    palette_->OnCommand(1527);
    Drag(&surface, {{100, 300}, {200, 300}, {300, 300}});
    ASSERT_EQ(surface.Strokes().size(), 1u);
    EXPECT_EQ(surface.Strokes()[0].width, 8);
    EXPECT_EQ(surface.Strokes()[0].points.size(), 3u);
    EXPECT_TRUE(surface.IsModified());
    EXPECT_EQ(surface.Picture().pixelColor(200, 303), kRed);
    EXPECT_EQ(surface.Picture().pixelColor(200, 306), QColor(Qt::white));

    // What the X screen shows is the surface's picture (the palette sits to the right of x = 1747).
    const QRect area = kSurfaceArea;
    const QImage shown = surface.Picture().copy(area);
    EXPECT_TRUE(ScreenShows(area, shown));

    // Another window covers part of the strokes and goes away: the picture comes back unchanged.
    {
        QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        cover.setGeometry(50, 250, 400, 120);
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenPicture().copy(area) != shown; }, kScreenMs));
    }
    EXPECT_TRUE(ScreenShows(area, shown));

    // The eraser restores the white board under its square and leaves the modified flag alone.
    palette_->OnCommand(kNoteEraser);
    EXPECT_EQ(surface.Tool(), kToolEraser);
    EXPECT_EQ(surface.LiveWidth(), 32);
    Drag(&surface, {{200, 300}, {210, 300}});
    ASSERT_EQ(surface.Strokes().size(), 2u);
    EXPECT_EQ(surface.Strokes()[1].tool, kToolEraser);
    EXPECT_EQ(surface.Picture().pixelColor(200, 300), QColor(Qt::white));
    EXPECT_EQ(surface.Picture().pixelColor(150, 300), kRed) << "outside the squares";
    EXPECT_TRUE(ScreenShows(area, surface.Picture().copy(area)));

    // Clear all: the board alone again; the flag stays, so leaving still asks.
    palette_->OnCommand(kNoteClear);
    EXPECT_TRUE(surface.Strokes().empty());
    // The picture is composed again at the repaint: once the screen shows the board alone.
    EXPECT_TRUE(ScreenShows(area, surface.Background().copy(area)));
    EXPECT_EQ(surface.Picture(), surface.Background());
    EXPECT_TRUE(surface.IsModified());
}

TEST_F(NoteToolWidgetTest, HighlighterAndColoursApplyToNewStrokes) {
    Palette();
    CNoteToolWnd& surface = EnterMode(kNoteWhiteboard);
    palette_->OnCommand(1531);  // blue
    palette_->OnCommand(kNoteSemi);
    EXPECT_TRUE(palette_->Button(kNoteSemi)->GetCheck());
    Drag(&surface, {{400, 400}, {600, 400}});
    EXPECT_EQ(surface.Picture().pixelColor(500, 400), QColor(0, 0, 230)) << "blue AND white";
    palette_->OnCommand(1529);  // near-black, plain
    palette_->OnCommand(kNoteSemi);
    Drag(&surface, {{500, 350}, {500, 450}});
    palette_->OnCommand(1530);  // red highlighter over the black line stays black
    palette_->OnCommand(kNoteSemi);
    Drag(&surface, {{450, 380}, {550, 380}});
    EXPECT_EQ(surface.Picture().pixelColor(500, 380), QColor(20 & 230, 0, 0)) << "red AND near-black";
    EXPECT_EQ(surface.Picture().pixelColor(470, 380), kRed);
    // A full repaint from the stroke list gives the very pixels the drags drew.
    const QImage live = surface.Picture().copy();
    surface.Recompose();
    EXPECT_EQ(surface.Picture(), live);
}

TEST_F(NoteToolWidgetTest, AFingerDrawsLikeTheMouse) {
    static QPointingDevice* finger = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    Palette();
    CNoteToolWnd& surface = EnterMode(kNoteWhiteboard);
    QTest::touchEvent(&surface, finger).press(0, {300, 600});
    QTest::touchEvent(&surface, finger).move(0, {400, 600});
    QTest::touchEvent(&surface, finger).move(0, {500, 620});
    QTest::touchEvent(&surface, finger).release(0, {500, 620});
    // The release has reached the surface (touch reaches it as mouse events Qt makes from it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface.Strokes().empty() && !surface.Drawing(); }, kEventMs));
    ASSERT_EQ(surface.Strokes().size(), 1u);
    EXPECT_GE(surface.Strokes()[0].points.size(), 2u);
    EXPECT_EQ(surface.Picture().pixelColor(350, 600), kRed);
    EXPECT_TRUE(surface.IsModified());
}

TEST_F(NoteToolWidgetTest, StoredChoicesOutsideTheirSetsReadAsDefaults) {
    ProfileWriteInt(u"config", u"notetool_color", 255);
    ProfileWriteInt(u"config", u"notetool_pensizetype", 7);
    Palette();
    EXPECT_EQ(palette_->geometry(), QRect(1747, 280, 173, 109));
    // Without a surface the drawing commands do nothing.
    palette_->OnCommand(1535);
    palette_->OnCommand(kNoteEraser);
    palette_->OnCommand(kNoteClear);
    EXPECT_EQ(palette_->ToolChoice(), kToolPen);
    CNoteToolWnd& surface = EnterMode(kNoteWhiteboard);
    EXPECT_EQ(palette_->geometry(), QRect(1747, 280, 173, 410));
    EXPECT_EQ(surface.Color(), 230u);
    EXPECT_EQ(surface.SizeType(), 2);
    EXPECT_EQ(surface.LiveWidth(), 5);
    EXPECT_TRUE(palette_->Button(1530)->GetCheck()) << "red";
    EXPECT_TRUE(palette_->Button(1526)->GetCheck()) << "size 2";
    EXPECT_TRUE(palette_->Button(kNotePen)->GetCheck());
    EXPECT_TRUE(palette_->Button(kNoteWhiteboard)->GetCheck());
    EXPECT_FALSE(palette_->Button(kNoteTouch)->GetCheck());
    // The refresh stores the values in use.
    EXPECT_EQ(ProfileReadInt(u"config", u"notetool_color", 0), 230);
    EXPECT_EQ(ProfileReadInt(u"config", u"notetool_pensizetype", 0), 2);
    palette_->OnCommand(1536);
    palette_->OnCommand(1528);
    EXPECT_EQ(ProfileReadInt(u"config", u"notetool_color", 0), 0xC7B71B);
    EXPECT_EQ(ProfileReadInt(u"config", u"notetool_pensizetype", 0), 4);
    EXPECT_EQ(surface.LiveWidth(), 11);

    // Dragged off the screen, the palette comes back to the right edge at the next refresh.
    {
        MoveWatch moves(*palette_);
        palette_->move(1850, 900);
        XRoundTrip();
        ASSERT_TRUE(QTest::qWaitFor([&] { return moves.last() == QPoint(1850, 900); }, kEventMs));
    }
    palette_->OnCommand(kNotePen);
    EXPECT_EQ(palette_->geometry(), QRect(1747, 280, 173, 410));
    // Entering the mode it is in already does nothing.
    palette_->OnCommand(kNoteWhiteboard);
    EXPECT_EQ(palette_->Surface(), &surface);
}

TEST_F(NoteToolWidgetTest, TheSaveQuestionSavesForgetsOrKeepsTheStrokes) {
    BoxAnswers boxes;
    Palette();
    CNoteToolWnd* surface = &EnterMode(kNoteWhiteboard);
    Drag(surface, {{100, 100}, {300, 200}});

    // Cancel: nothing changes; the surface takes input again.
    boxes.Push(kIdCancel);
    palette_->OnCommand(kNoteTouch);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(palette_->Mode(), kBoardWhiteboard);
    ASSERT_EQ(palette_->Surface(), surface);
    EXPECT_TRUE(surface->isEnabled());
    // Closing the palette asks the same question, and Cancel keeps it up.
    boxes.Push(kIdCancel);
    palette_->OnCommand(kNoteClose);
    EXPECT_TRUE(palette_->isVisible());
    EXPECT_EQ(palette_->Surface(), surface);

    // No: the strokes are dropped, nothing is written.
    boxes.Push(kIdNo);
    palette_->OnCommand(kNoteTouch);
    EXPECT_EQ(palette_->Mode(), kBoardTouch);
    EXPECT_EQ(palette_->Surface(), nullptr);
    EXPECT_TRUE(FilesUnder(desktop_ + "/NoteSave").empty());
    EXPECT_EQ(palette_->geometry().height(), 109);

    // Yes from writing mode into whiteboard mode: the note is saved first, then the mode changes.
    surface = &EnterMode(kNoteWriting);
    Drag(surface, {{400, 500}, {700, 520}});
    const QImage drawn = surface->Picture().copy();
    boxes.Push(kIdYes);
    palette_->OnCommand(kNoteWhiteboard);
    EXPECT_EQ(palette_->Mode(), kBoardWhiteboard);
    ASSERT_NE(palette_->Surface(), nullptr);
    EXPECT_EQ(palette_->Surface()->BoardMode(), kBoardWhiteboard);
    ASSERT_TRUE(palette_->LastSave().saved);
    EXPECT_EQ(FolderOfPath(palette_->LastSave().path), DayFolder());
    EXPECT_EQ(boxes.Texts().back(), Str(1234));

    // The saved JPEG is the picture that was shown.
    const QImage decoded = QImage(QString::fromStdString(palette_->LastSave().path), "JPG")
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), drawn.size());
    int worst = 0;
    for (int y = 0; y < drawn.height(); y += 3)
        for (int x = 0; x < drawn.width(); x += 3) {
            const QRgb a = drawn.pixel(x, y), b = decoded.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 8);

    // Strokes made only with the eraser leave nothing to save: no question.
    palette_->OnCommand(kNoteEraser);
    Drag(palette_->Surface(), {{100, 100}, {200, 100}});
    const size_t asked = boxes.Texts().size();
    palette_->OnCommand(kNoteTouch);
    EXPECT_EQ(boxes.Texts().size(), asked);
    EXPECT_EQ(palette_->Surface(), nullptr);
}

TEST_F(NoteToolWidgetTest, SavingWithTheButtonAndAfterwardsNoQuestion) {
    BoxAnswers boxes;
    Palette();
    CNoteToolWnd& surface = EnterMode(kNoteWhiteboard);
    Drag(&surface, {{100, 100}, {300, 200}});
    palette_->OnCommand(kNoteSave);
    ASSERT_TRUE(palette_->LastSave().saved);
    palette_->OnCommand(kNoteSave);  // again in the same second: a second file
    ASSERT_TRUE(palette_->LastSave().saved);
    EXPECT_EQ(FilesUnder(desktop_ + "/NoteSave").size(), 2u);
    EXPECT_FALSE(surface.IsModified());
    EXPECT_TRUE(surface.isEnabled());
    EXPECT_TRUE(palette_->isEnabled());
    palette_->OnCommand(kNoteTouch);
    EXPECT_TRUE(boxes.Texts().empty()) << "saved: leaving does not ask";
    // In touch mode there is nothing to save.
    palette_->OnCommand(kNoteSave);
    EXPECT_EQ(FilesUnder(desktop_ + "/NoteSave").size(), 2u);
}

TEST_F(NoteToolWidgetTest, AFailedSaveSaysWhereAndKeepsTheStrokes) {
    BoxAnswers boxes;
    // Nothing can be made under the Desktop's NoteSave: it is a file (root may write anywhere else).
    WriteFileBytes(desktop_ + "/NoteSave", "in the way");
    Palette();
    CNoteToolWnd* surface = &EnterMode(kNoteWhiteboard);
    Drag(surface, {{100, 100}, {300, 200}});
    boxes.Push(kIdOk);
    palette_->OnCommand(kNoteSave);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_FALSE(palette_->LastSave().saved);
    EXPECT_TRUE(boxes.Texts()[0].contains(QString::fromStdString(DayFolder())))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(surface->IsModified());

    // Yes at the question, the save fails: the teacher is told and the surface stays with its strokes.
    boxes.Push(kIdYes);
    boxes.Push(kIdOk);
    palette_->OnCommand(kNoteTouch);
    ASSERT_EQ(boxes.Texts().size(), 3u);
    EXPECT_EQ(boxes.Texts()[1], Str(1234));
    EXPECT_TRUE(boxes.Texts()[2].contains(QString::fromStdString(DayFolder())));
    EXPECT_EQ(palette_->Surface(), surface);
    EXPECT_EQ(palette_->Mode(), kBoardWhiteboard);
    EXPECT_EQ(surface->Strokes().size(), 1u);
    EXPECT_TRUE(surface->isEnabled());

    // With the way clear, the question comes again and Yes saves.
    std::filesystem::remove(desktop_ + "/NoteSave");
    boxes.Push(kIdYes);
    palette_->OnCommand(kNoteTouch);
    EXPECT_EQ(palette_->Surface(), nullptr);
    EXPECT_TRUE(palette_->LastSave().saved);
    EXPECT_EQ(FilesUnder(desktop_ + "/NoteSave").size(), 1u);
}

TEST_F(NoteToolWidgetTest, WritingModeFreezesTheScreenWithoutTheToolWindows) {
    TestHost host;
    host.window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window_));
    // Something to freeze: a yellow box on the screen.
    QWidget content(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    content.setAutoFillBackground(true);
    QPalette look = content.palette();
    look.setColor(QPalette::Window, QColor(255, 255, 0));
    content.setPalette(look);
    content.setGeometry(600, 300, 200, 100);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    Palette(&host);
    CNoteToolWnd& surface = EnterMode(kNoteWriting);
    EXPECT_EQ(host.hideCalls_, 2);
    EXPECT_TRUE(host.window_.isVisible()) << "shown again after the snapshot";
    const QImage& background = surface.Background();
    EXPECT_EQ(background.pixelColor(700, 350), QColor(255, 255, 0));
    EXPECT_NE(background.pixelColor(1800, 100), QColor(0, 200, 0)) << "the main window was hidden";
    EXPECT_NE(background.pixelColor(1800, 400), QColor(222, 160, 165)) << "the palette was hidden";
    EXPECT_EQ(surface.Picture(), background);

    // The stacking: the surface right below the main window, the palette above both, once the
    // palette's stacking timer has run with the surface up and the server has done what it asked.
    const long restacks = palette_->Restacks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette_->Restacks() > restacks; }, kEventMs));
    XRoundTrip();
    const std::vector<unsigned long> order = StackingOrder();
    auto at = [&](const QWidget& w) {
        return std::find(order.begin(), order.end(), w.winId()) - order.begin();
    };
    EXPECT_LT(at(surface), at(host.window_));
    EXPECT_LT(at(host.window_), at(*palette_));
    EXPECT_LT(at(content), at(surface)) << "the frozen picture covers the live screen";

    // Remote control starts: the surface closes without a question, the palette hides in touch mode.
    Drag(&surface, {{100, 100}, {300, 200}});
    palette_->Reset();
    EXPECT_EQ(palette_->Surface(), nullptr);
    EXPECT_EQ(palette_->Mode(), kBoardTouch);
    EXPECT_FALSE(palette_->isVisible());
    EXPECT_TRUE(FilesUnder(desktop_ + "/NoteSave").empty());
    // The next tap on the note-tool button shows it again.
    palette_->PositionAndShow();
    EXPECT_TRUE(palette_->isVisible());
    EXPECT_EQ(palette_->geometry(), QRect(1747, 280, 173, 109));
}

}  // namespace
}  // namespace orvane
