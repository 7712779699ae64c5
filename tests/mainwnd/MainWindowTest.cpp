#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "login/LoginDlg.h"
#include "mainwnd/OrvaneDlg.h"
#include "notetool/NoteToolDlg.h"
#include "platform/ScreenSource.h"
#include "settings/Language.h"
#include "settings/Registry.h"
#include "support/DialogDriver.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"
#include "uikit/CustomMsgDlg.h"
#include "uikit/ImageButton.h"
#include "uikit/Scale.h"

#include "support/XScreen.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace orvane::test;
using testing_support::ScreenPicture;
using testing_support::StackingOrder;
using testing_support::TempFolder;
using testing_support::WhenModalOpens;
using testing_support::XRoundTrip;

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetRegistryRootFolder(folder_.path() + "/config");
        SetRegistryProgramName("TavelonOrvane");
        RelayLookupConfig config;
        config.serviceHost = service_.HostPort();
        window_.SetLookupConfig(config);
        window_.SetSessionEnabled(false);
        window_.SetProgramFolder(folder_.path());
    }
    void TearDown() override { SetRegistryRootFolder({}); }

    // Logs in through the login dialog, then runs `body` once the window has been shown.
    int RunLoggedIn(std::function<void()> body) {
        WhenModalOpens<CLoginDlg>([](CLoginDlg& login) {
            QTest::keyClicks(login.IdEdit(), QStringLiteral("teacher01"));
            QTest::keyClick(login.IdEdit(), Qt::Key_Return);
        });
        auto* poll = new QTimer(&window_);
        QObject::connect(poll, &QTimer::timeout, [this, poll, body] {
            if (!window_.isVisible())
                return;
            poll->stop();
            body();
        });
        poll->start(10);
        return window_.DoModal();
    }

    TempFolder folder_;
    TestHttpServer service_{TestHttpServer::Transport::kSniff, [](const TestHttpRequest&) {
                                return MakeReply(200, "rsip:127.0.0.1\nrsport:10240");
                            }};
    COrvaneDlg window_;
};

TEST_F(MainWindowTest, OpensAtTheTopRightAndAsksBeforeExit) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QString question;
    const int result = RunLoggedIn([&] {
        EXPECT_EQ(window_.geometry(), QRect(screen.right() + 1 - Scaled(173), 0, Scaled(173), Scaled(279)));
        EXPECT_FALSE(window_.Button(1630)->isVisible());
        EXPECT_TRUE(window_.Button(1001)->isCheckable());
        // No: nothing changes. Then Yes: the window ends.
        WhenModalOpens<CCustomMsgDlg>([&](CCustomMsgDlg& box) {
            question = box.Text();
            box.done(kIdNo);
            WhenModalOpens<CCustomMsgDlg>([](CCustomMsgDlg& again) { again.done(kIdYes); });
            QTimer::singleShot(0, &window_, [this] { window_.Button(1628)->click(); });
        });
        window_.Button(1628)->click();
    });
    EXPECT_EQ(result, kIdCancel);
    EXPECT_EQ(question, Str(206));
    EXPECT_EQ(ProfileReadString(u"config", u"teacherid", u""), u"teacher01");
}

TEST_F(MainWindowTest, CompactIconDragsOnAHoldAndRestoresOnATap) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    qint64 now = 0;
    window_.SetPressClock([&] { return now; });
    RunLoggedIn([&] {
        const QSize expanded = window_.size();
        window_.Button(1629)->click();
        EXPECT_TRUE(window_.IsCompact());
        EXPECT_EQ(window_.size(), QSize(Scaled(70), Scaled(70)));
        EXPECT_TRUE(window_.Button(1629)->GetCheck());

        // A long press that moves only drags the icon (towards the right edge).
        const QPoint start = window_.pos();
        QTest::mousePress(&window_, Qt::LeftButton, {}, QPoint(35, 35));
        now += 250;
        QTest::mouseMove(&window_, QPoint(35 + 150, 35 + 40));
        QTest::mouseRelease(&window_, Qt::LeftButton, {}, QPoint(35 + 150, 35 + 40));
        EXPECT_TRUE(window_.IsCompact());
        EXPECT_NE(window_.pos(), start);

        // A quick tap restores the old size, pulled back inside the screen.
        QTest::mouseClick(&window_, Qt::LeftButton, {}, QPoint(35, 35));
        EXPECT_FALSE(window_.IsCompact());
        EXPECT_EQ(window_.size(), expanded);
        EXPECT_LE(window_.geometry().right(), screen.right());
        EXPECT_GE(window_.y(), 0);
        window_.done(kIdOk);
    });
}

TEST_F(MainWindowTest, NoteToolButtonOpensThePaletteAboveTheWindow) {
    ::setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    std::filesystem::create_directories(folder_ / "xdg");
    testing_support::WriteFileBytes(folder_ / "xdg/user-dirs.dirs",
                                    "XDG_DESKTOP_DIR=\"" + folder_.path() + "/Desktop\"\n");
    RunLoggedIn([&] {
        window_.Button(1007)->click();
        CNoteToolDlg* palette = window_.Features()->NoteToolPalette();
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(palette->isVisible());
        EXPECT_EQ(palette->geometry().topLeft(), window_.geometry().topLeft() + QPoint(0, Scaled(280)));
        EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Desktop/NoteSave"));
        // The snapshot is taken with the window hidden; it is shown again afterwards.
        palette->OnCommand(kNoteWriting);
        ASSERT_NE(palette->Surface(), nullptr);
        EXPECT_TRUE(window_.isVisible());
        const QRect area = window_.geometry();
        const QImage frozen = palette->Surface()->Background().copy(area);
        // The surface shows the frozen picture under the window; the screen shows the window over it
        // once the palette has put the surface below the window and the window has painted again.
        const long shownRestacks = palette->Restacks();
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette->Restacks() > shownRestacks; }, 5000));
        XRoundTrip();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenPicture().copy(area) != frozen; }, 5000))
            << "the main window is not part of the snapshot";
        EXPECT_EQ(frozen.pixelColor(area.width() / 2, area.height() / 2), frozen.pixelColor(2, 2))
            << "under the window: the empty screen";
        // The window raises itself every 100 ms; the palette stays above it, the surface below it.
        // The order is read right after one of the window's raises that follows a restack of the
        // palette after the move (the window's own timer, whose handler runs before this watcher's).
        QTimer* raises = nullptr;
        for (QTimer* timer : window_.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (timer->isActive() && timer->interval() == 100)
                raises = timer;
        ASSERT_NE(raises, nullptr);
        palette->move(window_.pos());
        const long restacks = palette->Restacks();
        std::vector<unsigned long> order;
        const QMetaObject::Connection watch = QObject::connect(raises, &QTimer::timeout, [&] {
            if (order.empty() && palette->Restacks() > restacks) {
                XRoundTrip();
                order = StackingOrder();
            }
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !order.empty(); }, 5000));
        QObject::disconnect(watch);
        auto at = [&](const QWidget* w) {
            return std::find(order.begin(), order.end(), w->winId()) - order.begin();
        };
        EXPECT_LT(at(palette->Surface()), at(&window_));
        EXPECT_LT(at(&window_), at(palette));
        window_.done(kIdOk);
    });
    EXPECT_EQ(window_.Features()->NoteToolPalette(), nullptr) << "gone at exit";
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(MainWindowClose, BeforeTheFirstShowingEndsWithoutAQuestion) {
    COrvaneDlg window;
    bool asked = false;
    WhenModalOpens<CCustomMsgDlg>(
        [&](CCustomMsgDlg& box) {
            asked = true;
            box.done(kIdNo);
        },
        500);
    QTimer::singleShot(0, &window, [&] { window.OnCancel(); });
    EXPECT_EQ(window.RunLoop(), kIdCancel);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(window.IsShown());
}

}  // namespace
}  // namespace orvane
