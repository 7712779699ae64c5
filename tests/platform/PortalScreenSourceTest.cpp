// The portal screen source against the real xdg-desktop-portal frontend with the simulated desktop
// behind it (private dbus-daemon, pipewire, wireplumber): the pictures of a 320 x 240 test stream in
// both RGB orders, the restore token kept and handed back (no dialog the second time), each refusal
// and each mid-stream end sorted into its failure, a size change followed in place, and no portal on
// the bus reported within 5 s.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QSettings>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ScreenSource.h"
#include "support/PortalSession.h"
#include "support/TempFolder.h"

namespace orvane {
namespace {

using testing_support::PortalSession;
using testing_support::TempFolder;

void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "platform_portal_source_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

// Runs the event loop until `done` or the limit.
template <typename Done>
bool RunUntil(Done done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

ScreenSourceStatus Open(ScreenSource& source) {
    std::optional<ScreenSourceStatus> status;
    source.Open([&status](const ScreenSourceStatus& s) { status = s; });
    if (!RunUntil([&] { return status.has_value(); }))
        return {ScreenSourceFailure::kPortalError, "the test's limit passed"};
    return *status;
}

// The next picture (or the failure), the events running meanwhile (the portal's signals come there).
ScreenSource::Result NextPicture(ScreenSource& source, CapturedScreen& screen) {
    ScreenSource::Result result = ScreenSource::Result::kTemporary;
    RunUntil([&] {
        if (source.WaitForChange(10) == ScreenSource::Change::kUnchanged)
            return false;
        result = source.Capture(screen);
        return result != ScreenSource::Result::kTemporary;
    });
    return result;
}

// 0xRRGGBB of the picture at (x, y).
std::uint32_t Colour(const CapturedScreen& screen, int x, int y) {
    const std::uint8_t* p = screen.bgra + static_cast<std::size_t>(y) * screen.pitch + x * 4;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

class PortalScreenSourceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnsureCoreApplication();
        session_ =
            new PortalSession({"--size", "320x240", "--fps", "30", "--damage", "--after-frames", "10"});
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        ORVANE_REQUIRE_PORTAL_SESSION(*session_);
        options_.busAddress = session_->busAddress();
        options_.registryRoot = registry_.path();
    }
    // Scenarios add to the current one; "normal" goes back to the start options first.
    void Scenario(const char* name) {
        session_->Control("Scenario", {QStringLiteral("normal")});
        session_->Control("Scenario", {QString::fromLatin1(name)});
    }
    std::string StoredToken() const {
        QSettings conf(QString::fromStdString(registry_ / "TavelonOrvane.conf"), QSettings::IniFormat);
        return conf.value("config/screencast_token").toString().toStdString();
    }
    void ExpectTestPicture(const CapturedScreen& screen) {
        ASSERT_EQ(screen.width, 320);
        ASSERT_EQ(screen.height, 240);
        // The quarters away from the moving square's middle line.
        EXPECT_EQ(Colour(screen, 80, 40), 0xFF0000u);
        EXPECT_EQ(Colour(screen, 240, 40), 0x00FF00u);
        EXPECT_EQ(Colour(screen, 80, 200), 0x0000FFu);
        EXPECT_EQ(Colour(screen, 240, 200), 0xFFFFFFu);
    }

    static PortalSession* session_;
    TempFolder registry_;
    ScreenSourceOptions options_ = PatientOptions();

  private:
    // Five daemons on a loaded (or sanitized) machine answer slower than a desktop does.
    static ScreenSourceOptions PatientOptions() {
        ScreenSourceOptions options;
        options.portalCallTimeoutMs = 20000;
        options.firstFrameTimeoutMs = 20000;
        return options;
    }
};

PortalSession* PortalScreenSourceTest::session_ = nullptr;

TEST_F(PortalScreenSourceTest, PicturesInBothRgbOrdersAndTheTokenHandedBack) {
    Scenario("normal");
    {
        auto source = MakePortalScreenSource(options_);
        const ScreenSourceStatus opened = Open(*source);
        ASSERT_TRUE(opened.ok()) << opened.detail << "\n"
                                 << session_->Log() << session_->DaemonLog("xdg-desktop-portal");
        EXPECT_TRUE(source->OneMonitor());
        CapturedScreen screen;
        ASSERT_EQ(NextPicture(*source, screen), ScreenSource::Result::kOk);
        ExpectTestPicture(screen);
    }
    // The frontend accepted our options (it refuses wrong types) and passed them on.
    EXPECT_TRUE(session_->WaitForLog("\"persist_mode\":2")) << session_->Log();
    EXPECT_TRUE(session_->WaitForLog("\"cursor_mode\":2")) << session_->Log();
    const std::string token = StoredToken();
    ASSERT_FALSE(token.empty());

    // Second start: the stored token restores the choice, no dialog; RGBx pixels come out the same.
    session_->Control("Scenario", {QStringLiteral("rgbx")});
    auto source = MakePortalScreenSource(options_);
    ASSERT_TRUE(Open(*source).ok());
    EXPECT_TRUE(session_->WaitForLog("\"restored\":true")) << session_->Log();
    EXPECT_FALSE(StoredToken().empty());  // the token of this start (the frontend may keep its value)
    CapturedScreen screen;
    ASSERT_EQ(NextPicture(*source, screen), ScreenSource::Result::kOk);
    ExpectTestPicture(screen);
}

// A compositor that repeats an unchanged picture, with empty damage lists or with none: after the
// first picture nothing is fresh and nothing is drawn, so screen up has nothing to copy or compare.
// While the picture moves, each picture taken says where it differs from the one before: every
// changed pixel lies inside a drawn rectangle, found from the damage lists or, without them, from
// the pictures themselves.
TEST_F(PortalScreenSourceTest, EachPictureSaysWhereItChangedWithOrWithoutDamageLists) {
    for (const char* damage : {"damage", "no-damage"}) {
        SCOPED_TRACE(damage);
        Scenario("still-repeat");
        session_->Control("Scenario", {QString::fromLatin1(damage)});
        {
            auto source = MakePortalScreenSource(options_);
            ASSERT_TRUE(Open(*source).ok()) << session_->Log();
            CapturedScreen screen;
            ASSERT_EQ(NextPicture(*source, screen), ScreenSource::Result::kOk);
            ExpectTestPicture(screen);
            const auto framesBefore = session_->Control("Frames").value(0).toULongLong();
            // Wait until the stream has sent several more buffers, each able to make the picture fresh.
            ASSERT_TRUE(RunUntil(
                [&] { return session_->Control("Frames").value(0).toULongLong() >= framesBefore + 5; }));
            EXPECT_EQ(source->WaitForChange(0), ScreenSource::Change::kUnchanged);
            ASSERT_EQ(source->Capture(screen), ScreenSource::Result::kOk);
            ASSERT_NE(screen.drawn, nullptr);
            EXPECT_TRUE(screen.drawn->empty());
            ExpectTestPicture(screen);
        }

        Scenario("normal");
        session_->Control("Scenario", {QString::fromLatin1(damage)});
        auto source = MakePortalScreenSource(options_);
        ASSERT_TRUE(Open(*source).ok()) << session_->Log();
        CapturedScreen screen;
        ASSERT_EQ(NextPicture(*source, screen), ScreenSource::Result::kOk);
        auto copy = [](const CapturedScreen& s) {
            std::vector<std::uint8_t> bytes;
            for (int y = 0; y < s.height; ++y)
                bytes.insert(bytes.end(), s.bgra + y * s.pitch, s.bgra + y * s.pitch + s.width * 4);
            return bytes;
        };
        // The moving square, yellow, 30 x 30 in a 320 x 240 picture: exactly once in every picture
        // (a band left unconverted would leave a trace of it, or lose it).
        auto yellow = [](const CapturedScreen& s) {
            int n = 0;
            QRect box;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    if (Colour(s, x, y) == 0xFFFF00u) {
                        ++n;
                        box |= QRect(x, y, 1, 1);
                    }
            return n == 30 * 30 && box.width() == 30 && box.height() == 30;
        };
        std::vector<std::uint8_t> previous = copy(screen);
        for (int picture = 0; picture < 6; ++picture) {
            if (picture % 2 == 1) {
                // Several buffers arrive before this take: the newer ones land on a picture not yet
                // taken, and only their changed rows are converted.
                const auto frames = session_->Control("Frames").value(0).toULongLong();
                ASSERT_TRUE(RunUntil(
                    [&] { return session_->Control("Frames").value(0).toULongLong() >= frames + 3; }));
            }
            ASSERT_EQ(NextPicture(*source, screen), ScreenSource::Result::kOk);
            EXPECT_TRUE(yellow(screen)) << "picture " << picture;
            ASSERT_EQ(screen.width, 320);
            ASSERT_NE(screen.drawn, nullptr);
            int changed = 0, outside = 0;
            for (int y = 0; y < screen.height; ++y)
                for (int x = 0; x < screen.width; ++x) {
                    const std::uint8_t* now = screen.bgra + y * screen.pitch + x * 4;
                    const std::uint8_t* before = previous.data() + (y * screen.width + x) * 4;
                    if (std::memcmp(now, before, 3) == 0)  // alpha is undefined
                        continue;
                    ++changed;
                    const bool inside =
                        std::any_of(screen.drawn->begin(), screen.drawn->end(), [&](const ScreenRect& r) {
                            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                        });
                    outside += inside ? 0 : 1;
                }
            EXPECT_GT(changed, 0);
            EXPECT_EQ(outside, 0);
            // Known rectangles, not the whole picture: the square's rows at most.
            for (const ScreenRect& r : *screen.drawn)
                EXPECT_LT(static_cast<long>(r.width) * r.height, 320L * 240 / 2);
            previous = copy(screen);
        }
    }
}

TEST_F(PortalScreenSourceTest, RefusalsAndEndsAreSortedIntoTheirFailures) {
    struct Case {
        const char* scenario;
        bool opens;
        ScreenSourceFailure failure;
    };
    const Case cases[] = {
        {"cancel", false, ScreenSourceFailure::kCancelled},
        {"dialog-failure", false, ScreenSourceFailure::kDialogFailed},
        {"close-session", true, ScreenSourceFailure::kSessionClosed},
        {"end-stream", true, ScreenSourceFailure::kStreamEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Scenario(c.scenario);
        auto source = MakePortalScreenSource(options_);
        const ScreenSourceStatus opened = Open(*source);
        if (!c.opens) {
            EXPECT_EQ(opened.failure, c.failure) << opened.detail;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.detail << "\n" << session_->Log();
        // Pictures until the desktop ends it (after 10 frames), then the failure, for good.
        CapturedScreen screen;
        ScreenSource::Result result;
        int pictures = 0;
        while ((result = NextPicture(*source, screen)) == ScreenSource::Result::kOk && pictures < 1000)
            ++pictures;
        EXPECT_GT(pictures, 0);
        EXPECT_EQ(result, ScreenSource::Result::kPermanent);
        // The portal's word on why may come a moment after the stream's end.
        RunUntil([&] { return source->Failure().failure == c.failure; }, 2000);
        EXPECT_EQ(source->Failure().failure, c.failure) << source->Failure().detail;
        EXPECT_EQ(source->Capture(screen), ScreenSource::Result::kPermanent);
        EXPECT_EQ(source->WaitForChange(1000), ScreenSource::Change::kChanged);  // at once
    }
}

TEST_F(PortalScreenSourceTest, SizeChangeFollowedInPlace) {
    Scenario("resize");
    auto source = MakePortalScreenSource(options_);
    ASSERT_TRUE(Open(*source).ok());
    CapturedScreen screen;
    ASSERT_EQ(NextPicture(*source, screen), ScreenSource::Result::kOk);
    EXPECT_EQ(screen.width, 320);
    ASSERT_TRUE(RunUntil(
        [&] { return NextPicture(*source, screen) == ScreenSource::Result::kOk && screen.width == 240; }));
    EXPECT_EQ(screen.height, 180);
    EXPECT_EQ(source->Width(), 240);
    EXPECT_EQ(Colour(screen, 60, 30), 0xFF0000u);
    EXPECT_EQ(Colour(screen, 180, 150), 0xFFFFFFu);
}

// Only the bus and PipeWire: nobody owns the portal's name, and nothing is started for it.
TEST(PortalScreenSourceNoPortalTest, NoPortalReportedWithinFiveSeconds) {
    EnsureCoreApplication();
    PortalSession session({"--scenario", "no-portal"});
    ORVANE_REQUIRE_PORTAL_SESSION(session);
    TempFolder registry;
    ScreenSourceOptions options;
    options.busAddress = session.busAddress();
    options.registryRoot = registry.path();
    auto source = MakePortalScreenSource(options);
    QElapsedTimer clock;
    clock.start();
    const ScreenSourceStatus status = Open(*source);
    EXPECT_EQ(status.failure, ScreenSourceFailure::kNoPortal) << status.detail;
    EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
}  // namespace orvane
