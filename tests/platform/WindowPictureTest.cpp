// The X server drawing a picture from our memory into a window: one to one it shows the exact
// pixels, stretched it shows what a smooth scale of the picture shows (edges extended, not black),
// a region limits the drawing, and memory the server cannot take is refused.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/WindowPicture.h"

namespace orvane {
namespace {

// A picture in a memory file, as the frame sink keeps it: B, G, R, X bytes, rows width × 4 apart.
struct MemoryPicture {
    explicit MemoryPicture(const QImage& image) : size(image.size()) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        fd = memfd_create("window-picture-test", MFD_CLOEXEC);
        const std::size_t bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
        void* memory = MAP_FAILED;
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            ADD_FAILURE() << "no memory file for the picture";
            return;
        }
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(static_cast<char*>(memory) + static_cast<std::size_t>(y) * size.width() * 4,
                        rgb.constScanLine(y), static_cast<std::size_t>(size.width()) * 4);
        munmap(memory, bytes);
    }
    ~MemoryPicture() { close(fd); }
    int fd = -1;
    QSize size;
};

// Four coloured quarters with a white line down the middle: every scale keeps them apart.
QImage Quarters(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= size.width() / 2, bottom = y >= size.height() / 2;
            image.setPixel(x, y,
                           x == size.width() / 2 ? 0xFFFFFF
                           : bottom              ? (right ? 0x2040C0 : 0xC0C020)
                                                 : (right ? 0x20C040 : 0xC02040));
        }
    return image;
}

// The largest per-channel difference between `shown` and `expected` over `area`.
int Worst(const QImage& shown, const QImage& expected, const QRect& area) {
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x - area.left(), y - area.top());
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    return worst;
}

// A window the toolkit never paints: what the server draws stays.
class BareWindow : public QWidget {
  public:
    BareWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }

  protected:
    void paintEvent(QPaintEvent*) override {}
};

class WindowPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        picture_ = WindowPicture::Open();
        ASSERT_NE(picture_, nullptr) << "the X server offers MIT-SHM 1.2 shared pixmaps and RENDER";
        window_.setGeometry(0, 0, 400, 300);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        ASSERT_TRUE(picture_->SetWindow(static_cast<std::uint32_t>(window_.winId())));
    }
    QImage Screen() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    BareWindow window_;
    std::unique_ptr<WindowPicture> picture_;
};

TEST_F(WindowPictureTest, DrawsExactlyOneToOneSmoothlyStretchedAndOnlyWhereAsked) {
    const QImage small = Quarters({40, 30});
    MemoryPicture memory(small);
    ASSERT_TRUE(picture_->Attach(memory.fd, 40, 30, 7));
    EXPECT_EQ(picture_->attachedId(), 7u);

    // One to one at an offset: the very pixels.
    ASSERT_TRUE(picture_->Draw({10, 20, 40, 30}, QRegion(0, 0, 400, 300)));
    EXPECT_EQ(Worst(Screen(), small, {10, 20, 40, 30}), 0);

    // Stretched over the window: as a smooth scale of the picture, corners included.
    ASSERT_TRUE(picture_->Fill(QRegion(0, 0, 400, 300)));
    ASSERT_TRUE(picture_->Draw({0, 0, 400, 300}, QRegion(0, 0, 400, 300)));
    const QImage stretched = small.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage shown = Screen();
    for (const QRect& quarter : {QRect(20, 20, 150, 100), QRect(230, 20, 150, 100), QRect(20, 180, 150, 100),
                                 QRect(230, 180, 150, 100)})
        EXPECT_LE(Worst(shown, stretched.copy(quarter), quarter), 8) << quarter.x() << "," << quarter.y();
    EXPECT_LE(Worst(shown, stretched.copy(0, 0, 2, 2), {0, 0, 2, 2}), 8);
    EXPECT_LE(Worst(shown, stretched.copy(398, 298, 2, 2), {398, 298, 2, 2}), 8);

    // Only the region is drawn: the rest stays as it was (black).
    ASSERT_TRUE(picture_->Fill(QRegion(0, 0, 400, 300)));
    ASSERT_TRUE(picture_->Draw({0, 0, 400, 300}, QRegion(200, 0, 200, 150)));
    shown = Screen();
    EXPECT_LE(Worst(shown, stretched.copy(220, 20, 150, 100), {220, 20, 150, 100}), 8);
    EXPECT_EQ(shown.pixel(100, 100) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(300, 250) & 0xFFFFFF, 0u);
}

// A window made anew (the toolkit re-creates native windows): drawing goes on into the new one, and
// back into the first once the second is gone, the gone window's picture freed without a failure.
TEST_F(WindowPictureTest, FollowsAWindowMadeAnew) {
    const QImage small = Quarters({40, 30});
    MemoryPicture memory(small);
    ASSERT_TRUE(picture_->Attach(memory.fd, 40, 30, 1));
    {
        BareWindow other;
        other.setGeometry(100, 100, 40, 30);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        ASSERT_TRUE(picture_->SetWindow(static_cast<std::uint32_t>(other.winId())));
        ASSERT_TRUE(picture_->Draw({0, 0, 40, 30}, QRegion(0, 0, 40, 30)));
        EXPECT_EQ(Worst(Screen(), small, {100, 100, 40, 30}), 0);
    }
    ASSERT_TRUE(picture_->SetWindow(static_cast<std::uint32_t>(window_.winId())));
    ASSERT_TRUE(picture_->Draw({0, 0, 40, 30}, QRegion(0, 0, 40, 30)));
    EXPECT_EQ(Worst(Screen(), small, {0, 0, 40, 30}), 0);
    // After a reset everything is made again.
    picture_->Reset();
    EXPECT_EQ(picture_->attachedId(), 0u);
    EXPECT_FALSE(picture_->Draw({0, 0, 40, 30}, QRegion(0, 0, 40, 30)));
    ASSERT_TRUE(picture_->SetWindow(static_cast<std::uint32_t>(window_.winId())));
    ASSERT_TRUE(picture_->Attach(memory.fd, 40, 30, 2));
    EXPECT_TRUE(picture_->Draw({0, 0, 40, 30}, QRegion(0, 0, 40, 30)));
}

TEST_F(WindowPictureTest, MemoryTheServerCannotTakeIsRefused) {
    const QImage small = Quarters({40, 30});
    MemoryPicture memory(small);
    EXPECT_FALSE(picture_->Attach(-1, 40, 30, 1));
    EXPECT_FALSE(picture_->Attach(memory.fd, 400, 300, 2));  // larger than the memory
    EXPECT_EQ(picture_->attachedId(), 0u);
    EXPECT_FALSE(picture_->Draw({0, 0, 40, 30}, QRegion(0, 0, 40, 30)));
    // A refusal leaves the object usable.
    EXPECT_TRUE(picture_->Attach(memory.fd, 40, 30, 3));
    EXPECT_TRUE(picture_->Draw({0, 0, 40, 30}, QRegion(0, 0, 40, 30)));
}

}  // namespace
}  // namespace orvane
