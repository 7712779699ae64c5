// The simulated ScreenCast backend through the real xdg-desktop-portal frontend, with a raw QtDBus
// client and a PipeWire consumer: each scenario the pad remote's tests rely on, checked from the
// client's side (what the frontend answers, what the stream delivers).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "portal/RawPortalClient.h"
#include "portal/StreamReader.h"
#include "sim/portal/PortalTypes.h"
#include "sim/portal/TestPicture.h"
#include "support/PortalSession.h"

namespace orvane::portal_test {
namespace {

using sim::portal::IntPair;
using sim::portal::PortalStreams;
using sim::portal::ReadStructure;
using testing_support::PortalSession;

constexpr uint kMonitor = 1;
constexpr uint kEmbeddedCursor = 2;
constexpr uint kPersistUntilRevoked = 2;
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// QtDBus needs an application object; one for the whole program.
void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "portal_backend_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

struct Cast {
    QString session;
    uint response = 99;
    uint node = 0;
    IntPair size;
    QString token;
    std::unique_ptr<StreamReader> reader;
};

class ScreenCastBackendTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnsureCoreApplication();
        sim::portal::RegisterPortalTypes();
        session_ =
            new PortalSession({"--size", "320x240", "--fps", "30", "--damage", "--after-frames", "10"});
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        ORVANE_REQUIRE_PORTAL_SESSION(*session_);
        session_->Control("Scenario", {QStringLiteral("normal")});
        client_ =
            std::make_unique<RawPortalClient>(session_->busAddress(), QStringLiteral("portal-test-client"));
        ASSERT_TRUE(client_->connected());
    }
    void TearDown() override { client_.reset(); }

    // CreateSession -> SelectSources -> Start, then (granted) OpenPipeWireRemote and a reader.
    Cast StartCast(const QString& restoreToken = {}) {
        Cast cast;
        cast.session = client_->CreateSession();
        EXPECT_FALSE(cast.session.isEmpty());
        QVariantMap select{{QStringLiteral("types"), QVariant::fromValue(kMonitor)},
                           {QStringLiteral("multiple"), false},
                           {QStringLiteral("cursor_mode"), QVariant::fromValue(kEmbeddedCursor)},
                           {QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked)}};
        if (!restoreToken.isEmpty())
            select.insert(QStringLiteral("restore_token"), restoreToken);
        const auto selected = client_->Request(QStringLiteral("SelectSources"),
                                               {QVariant::fromValue(QDBusObjectPath(cast.session))}, select);
        EXPECT_TRUE(selected.responded)
            << selected.errorName.toStdString() << selected.errorMessage.toStdString();
        EXPECT_EQ(selected.response, 0u);
        const auto started = client_->Request(
            QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(cast.session)), QString()}, {});
        EXPECT_TRUE(started.responded);
        cast.response = started.response;
        if (cast.response != 0)
            return cast;
        cast.token = started.results.value(QStringLiteral("restore_token")).toString();
        PortalStreams streams;
        const QVariant v = started.results.value(QStringLiteral("streams"));
        if (v.canConvert<QDBusArgument>())
            v.value<QDBusArgument>() >> streams;
        EXPECT_EQ(streams.size(), 1);
        if (streams.size() != 1)
            return cast;
        cast.node = streams[0].node;
        EXPECT_TRUE(ReadStructure(streams[0].properties.value(QStringLiteral("size")), "(ii)", cast.size));
        const int fd = client_->OpenPipeWireRemote(cast.session);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            cast.reader = std::make_unique<StreamReader>(fd, cast.node);
        return cast;
    }

    static void ExpectQuarters(const Frame& f) {
        ASSERT_GT(f.width, 0);
        EXPECT_EQ(f.Rgb(f.width / 8, f.height / 8), kRed);
        EXPECT_EQ(f.Rgb(f.width * 7 / 8, f.height / 8), kGreen);
        EXPECT_EQ(f.Rgb(f.width / 8, f.height * 7 / 8), kBlue);
        EXPECT_EQ(f.Rgb(f.width * 7 / 8, f.height * 7 / 8), kWhite);
    }

    static PortalSession* session_;
    std::unique_ptr<RawPortalClient> client_;
};

PortalSession* ScreenCastBackendTest::session_ = nullptr;

TEST_F(ScreenCastBackendTest, GrantedCastDeliversTheMovingPictureWithDamage) {
    Cast cast = StartCast();
    ASSERT_EQ(cast.response, 0u);
    EXPECT_EQ(cast.size.first, 320);
    EXPECT_EQ(cast.size.second, 240);
    EXPECT_FALSE(cast.token.isEmpty()) << "persist_mode 2 gives a restore token";
    ASSERT_TRUE(cast.reader);
    ASSERT_TRUE(cast.reader->WaitForFrames(5)) << ::testing::PrintToString(cast.reader->states());
    const Frame f = cast.reader->last();
    EXPECT_EQ(f.format, SPA_VIDEO_FORMAT_BGRx);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 240);
    ExpectQuarters(f);
    // The square moved: the frame's damage is where it was and where it is, inside the picture.
    ASSERT_TRUE(f.damageMeta);
    ASSERT_FALSE(f.damage.empty());
    for (const spa_region& r : f.damage) {
        EXPECT_LE(r.position.x + static_cast<int>(r.size.width), 320);
        EXPECT_LE(r.position.y + static_cast<int>(r.size.height), 240);
        EXPECT_LT(r.size.width * r.size.height, 320u * 240u);
    }
    // The frontend forwarded the options with their types.
    EXPECT_NE(session_->Log().find(
                  R"("option_types":{"cursor_mode":"u","multiple":"b","persist_mode":"u","types":"u"})"),
              std::string::npos)
        << session_->Log();
    client_->CloseSession(cast.session);
    EXPECT_TRUE(session_->WaitForLog(R"("event":"session-closed","session":")" + cast.session.toStdString() +
                                     R"(","by":"client")"));
}

TEST_F(ScreenCastBackendTest, StoredTokenRestoresWithoutTheDialog) {
    Cast first = StartCast();
    ASSERT_EQ(first.response, 0u);
    ASSERT_FALSE(first.token.isEmpty());
    client_->CloseSession(first.session);

    Cast second = StartCast(first.token);
    ASSERT_EQ(second.response, 0u);
    EXPECT_FALSE(second.token.isEmpty());
    EXPECT_TRUE(session_->WaitForLog(R"("session":")" + second.session.toStdString() +
                                     R"(","parent_window":"","dialog":false,"restored":true)"))
        << session_->Log();
    ASSERT_TRUE(second.reader);
    EXPECT_TRUE(second.reader->WaitForFrames(2));
    client_->CloseSession(second.session);
}

TEST_F(ScreenCastBackendTest, DialogAnswersReachTheClient) {
    const struct {
        const char* scenario;
        uint response;
    } cases[] = {
        {"cancel", 1},          // the user cancelled
        {"dialog-failure", 2},  // the dialog failed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        session_->Control("Scenario", {QString::fromLatin1(c.scenario)});
        Cast cast = StartCast();
        EXPECT_EQ(cast.response, c.response);
        EXPECT_FALSE(cast.reader);
        client_->CloseSession(cast.session);
    }
}

TEST_F(ScreenCastBackendTest, BackendClosingTheSessionReachesTheClient) {
    session_->Control("Scenario", {QStringLiteral("close-session")});
    Cast cast = StartCast();
    ASSERT_TRUE(cast.reader);
    ASSERT_TRUE(cast.reader->WaitForFrames(5));
    EXPECT_TRUE(client_->WaitForClosed()) << "Session.Closed after 10 frames";
    // The node went with the session: a consumer that does not reconnect ends unconnected.
    EXPECT_TRUE(cast.reader->WaitUntil([&] { return cast.reader->statesLocked().back() == "unconnected"; }))
        << ::testing::PrintToString(cast.reader->states());
}

TEST_F(ScreenCastBackendTest, EndedStreamLeavesStreamingWhileTheSessionStays) {
    session_->Control("Scenario", {QStringLiteral("end-stream")});
    Cast cast = StartCast();
    ASSERT_TRUE(cast.reader);
    ASSERT_TRUE(cast.reader->WaitForFrames(5));
    ASSERT_TRUE(session_->WaitForLog(R"("event":"stream-ended")"));
    EXPECT_TRUE(cast.reader->WaitUntil([&] { return cast.reader->statesLocked().back() == "unconnected"; }))
        << ::testing::PrintToString(cast.reader->states());
    const std::uint64_t frames = cast.reader->frames();
    EXPECT_FALSE(cast.reader->WaitForFrames(frames + 1, std::chrono::milliseconds(500)));
    EXPECT_FALSE(client_->WaitForClosed(200));
    client_->CloseSession(cast.session);
}

TEST_F(ScreenCastBackendTest, ResizeMidStreamRenegotiatesTheSize) {
    session_->Control("Scenario", {QStringLiteral("resize")});
    Cast cast = StartCast();
    ASSERT_TRUE(cast.reader);
    ASSERT_TRUE(cast.reader->WaitUntil([&] { return cast.reader->lastLocked().width == 240; }))
        << ::testing::PrintToString(cast.reader->states());
    ASSERT_TRUE(cast.reader->WaitForFrames(cast.reader->frames() + 2));
    const Frame f = cast.reader->last();
    EXPECT_EQ(f.height, 180);
    ExpectQuarters(f);
    // Resize through the control object as well.
    EXPECT_EQ(session_->Control("Resize", {400, 300}).value(0).toBool(), true);
    EXPECT_TRUE(cast.reader->WaitUntil([&] { return cast.reader->lastLocked().width == 400; }));
    client_->CloseSession(cast.session);
}

// A picture that stands still: repeated with empty damage lists after the first, or sent until the
// consumer has it and then not again, until a new size needs a new picture.
TEST_F(ScreenCastBackendTest, StillPictureRepeatsWithoutDamageOrGoesQuiet) {
    session_->Control("Scenario", {QStringLiteral("still-repeat")});
    Cast repeat = StartCast();
    ASSERT_TRUE(repeat.reader);
    ASSERT_TRUE(repeat.reader->WaitForFrames(4)) << ::testing::PrintToString(repeat.reader->states());
    Frame f = repeat.reader->last();
    ExpectQuarters(f);
    EXPECT_TRUE(f.damageMeta);
    EXPECT_TRUE(f.damage.empty()) << "nothing changed since the first frame";
    const sim::portal::Rect square = sim::portal::TestPicture::Square(f.width, f.height, 0);
    EXPECT_EQ(f.Rgb(square.x + 1, square.y + 1), 0xFFFF00u) << "the square stays where frame 0 has it";
    client_->CloseSession(repeat.session);

    session_->Control("Scenario", {QStringLiteral("still-quiet")});
    Cast quiet = StartCast();
    ASSERT_TRUE(quiet.reader);
    ASSERT_TRUE(quiet.reader->WaitForFrames(1)) << ::testing::PrintToString(quiet.reader->states());
    ExpectQuarters(quiet.reader->last());
    // At 30 frames a second a moving stream would have sent about fifteen more by then.
    EXPECT_FALSE(quiet.reader->WaitForFrames(3, std::chrono::milliseconds(500)));
    EXPECT_EQ(session_->Control("Resize", {240, 180}).value(0).toBool(), true);
    EXPECT_TRUE(quiet.reader->WaitUntil([&] { return quiet.reader->lastLocked().width == 240; }))
        << "a new size brings the picture again";
    ExpectQuarters(quiet.reader->last());
    client_->CloseSession(quiet.session);
}

TEST_F(ScreenCastBackendTest, RgbxStreamKeepsItsColours) {
    session_->Control("Scenario", {QStringLiteral("rgbx")});
    Cast cast = StartCast();
    ASSERT_TRUE(cast.reader);
    ASSERT_TRUE(cast.reader->WaitForFrames(2));
    const Frame f = cast.reader->last();
    EXPECT_EQ(f.format, SPA_VIDEO_FORMAT_RGBx);
    ExpectQuarters(f);
    EXPECT_EQ(f.pixels[static_cast<std::size_t>(f.height / 8) * f.stride + 4 * (f.width / 8)], 0xFF)
        << "red comes first in memory";
    client_->CloseSession(cast.session);
}

TEST_F(ScreenCastBackendTest, FrontendChecksTheOptionTypes) {
    const struct {
        const char* key;
        QVariant value;
        const char* error;  // empty: accepted
    } cases[] = {
        {"types", QVariant::fromValue(uint(1)), ""},
        {"types", QVariant::fromValue(int(1)), "org.freedesktop.portal.Error.InvalidArgument"},  // int32
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " as " + c.value.typeName());
        const QString session = client_->CreateSession();
        const auto a =
            client_->Request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(session))},
                             {{QString::fromLatin1(c.key), c.value}});
        EXPECT_EQ(a.errorName.toStdString(), c.error) << a.errorMessage.toStdString();
        client_->CloseSession(session);
    }
}

TEST(ScreenCastNoPortalTest, NothingAnswersOnABusWithoutThePortal) {
    EnsureCoreApplication();
    PortalSession session({"-s", "no-portal"});
    ORVANE_REQUIRE_PORTAL_SESSION(session);
    RawPortalClient client(session.busAddress(), QStringLiteral("portal-test-none"));
    ASSERT_TRUE(client.connected());
    const auto a = client.Request(QStringLiteral("CreateSession"), {},
                                  {{QStringLiteral("session_handle_token"), QStringLiteral("s")}}, 5000);
    // Refused by the bus at once: nothing on it can be started on demand.
    EXPECT_EQ(a.errorName.toStdString(), "org.freedesktop.DBus.Error.ServiceUnknown");
}

}  // namespace
}  // namespace orvane::portal_test
