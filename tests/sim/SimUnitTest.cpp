// The classroom's pieces without a process: options and scenarios, the HTTP request reader, the
// relay lookup answers (golden bytes), the identification checks, the password answer, the test
// desktop's changed tiles, the reading of the pad's input records and the broken frames.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "OffscreenGui.h"
#include "protocol/TileFrameBlock.h"
#include "sim/EventLog.h"
#include "sim/FrameEncoder.h"
#include "sim/HostileFrames.h"
#include "sim/HttpMessage.h"
#include "sim/InputReceipt.h"
#include "sim/LoginServer.h"
#include "sim/LookupPage.h"
#include "sim/MonitorLayout.h"
#include "sim/PacketLink.h"
#include "sim/PasswordAnswer.h"
#include "sim/RelayServer.h"
#include "sim/RemoteInput.h"
#include "sim/Scenarios.h"
#include "sim/SimOptions.h"
#include "sim/TestDesktop.h"
#include "util/Text.h"

namespace orvane::sim {

// Field-by-field comparison, so a scenario that changes nothing is caught.
bool operator==(const SimOptions& a, const SimOptions& b) {
    return a.webMode == b.webMode && a.lookupAnswer == b.lookupAnswer && a.lookupCode == b.lookupCode &&
           a.lookupMessage == b.lookupMessage && a.lookupMessageFirst == b.lookupMessageFirst &&
           a.lookupCrLf == b.lookupCrLf && a.webStatus == b.webStatus &&
           a.loginUnreachable == b.loginUnreachable && a.teacherId == b.teacherId &&
           a.loginGreeting == b.loginGreeting && a.refuseText == b.refuseText &&
           a.refuseSixTokens == b.refuseSixTokens && a.loginFault == b.loginFault &&
           a.relayKnown == b.relayKnown && a.podiumAddress == b.podiumAddress &&
           a.relayVersion == b.relayVersion && a.relayVersionEmpty == b.relayVersionEmpty &&
           a.relayFault == b.relayFault && a.teacherVersion == b.teacherVersion && a.password == b.password &&
           a.podiumOrder == b.podiumOrder && a.keepAliveAnswers == b.keepAliveAnswers &&
           a.podiumEnd == b.podiumEnd && a.monitors == b.monitors && a.updateRefuse == b.updateRefuse &&
           a.updatePages404 == b.updatePages404 && a.updateDelayMs == b.updateDelayMs &&
           a.updateNewerUpdater == b.updateNewerUpdater && a.screenUpAcks == b.screenUpAcks &&
           a.monitorWidth == b.monitorWidth && a.monitorHeight == b.monitorHeight &&
           a.hostileFrames == b.hostileFrames && a.closeAfterFrames == b.closeAfterFrames;
}

namespace {

ParseResult Parse(std::vector<const char*> args, SimOptions& options) {
    args.insert(args.begin(), "orvane-classroom");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options);
}

TEST(SimOptions, ScenariosApplyInOrderAndSingleOptionsWin) {
    SimOptions o;
    ASSERT_EQ(
        Parse({"--monitors", "3", "-s", "podium-old", "--scenario=password", "--password", "x1"}, o).action,
        ParseResult::Action::kRun);
    EXPECT_EQ(o.scenarios, (std::vector<std::string>{"podium-old", "password"}));
    EXPECT_EQ(o.teacherVersion, "2.0.1.1000");
    EXPECT_EQ(o.monitors, 3);  // the option, although podium-old sets one monitor
    EXPECT_EQ(o.password, "x1");

    SimOptions h;
    ASSERT_EQ(Parse({"-s", "frames-hostile", "--hostile-frames", "bad-jpeg,huge-packet"}, h).action,
              ParseResult::Action::kRun);
    EXPECT_EQ(h.hostileFrames,
              (std::vector<HostileFrame>{HostileFrame::kBadJpeg, HostileFrame::kHugePacket}));
    ASSERT_EQ(Parse({"--hostile-frames", "mix"}, h).action, ParseResult::Action::kRun);
    EXPECT_EQ(h.hostileFrames.size(), 6u);  // every kind but the one that ends the stream

    SimOptions d;
    ASSERT_EQ(Parse({"--ports-auto", "--relay-port", "4000"}, d).action, ParseResult::Action::kRun);
    EXPECT_EQ(d.scenarios, std::vector<std::string>{"demo"});
    EXPECT_EQ(d.webPort, 0);
    EXPECT_EQ(d.loginPort, 0);
    EXPECT_EQ(d.relayPort, 4000);
}

TEST(SimOptions, BadCommandLinesAreRefusedWithTheOptionNamed) {
    const std::vector<std::vector<const char*>> bad = {
        {"--scenario", "no-such"},
        {"--monitors", "4"},
        {"--web-port", "70000"},
        {"--fps", "x"},
        {"--tile-size", "80"},
        {"--monitor-size", "1000x720"},  // not a whole number of 80x80 tiles
        {"--teacher-id", "a,b"},
        {"--bogus"},
        {"--log"},
        {"--time-limit", "-1"},
        {"--hostile-frames", "mix,bogus"},
        {"--hostile-frames", ""},
        {"--close-after-frames", "0"},
    };
    for (const auto& args : bad) {
        SimOptions o;
        const ParseResult r = Parse(args, o);
        EXPECT_EQ(r.action, ParseResult::Action::kError) << args[0];
        EXPECT_FALSE(r.error.empty());
    }
    SimOptions o;
    EXPECT_EQ(Parse({"--help"}, o).action, ParseResult::Action::kHelp);
}

TEST(Scenarios, EachIsUniqueListedOnOneLineAndChangesSomething) {
    std::set<std::string> names;
    const std::string help = HelpText();
    for (const Scenario& s : AllScenarios()) {
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_EQ(std::string(s.summary).find('\n'), std::string::npos) << s.name;
        EXPECT_NE(help.find(std::string("  ") + s.name + " "), std::string::npos) << s.name;
        SimOptions changed;
        s.apply(changed);
        if (std::string(s.name) != "demo") {
            EXPECT_FALSE(changed == SimOptions{}) << s.name << " changes nothing";
        }
    }
}

TEST(HttpMessage, RequestHeads) {
    HttpRequest r;
    std::size_t length = 0;
    const std::string pad =
        "GET /tavl/rsinfo/checkRsInfo.jsp?val1=1&val2=a%20b HTTP/1.0\r\nAccept: */*\r\nAccept-Language: "
        "ko\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)\r\nConnection: Close\r\n\r\nextra";
    ASSERT_EQ(ParseRequestHead(pad, r, length), HeadStatus::kComplete);
    EXPECT_EQ(length, pad.size() - 5);
    EXPECT_EQ(r.path, "/tavl/rsinfo/checkRsInfo.jsp");
    EXPECT_EQ(r.query, "val1=1&val2=a%20b");
    EXPECT_EQ(r.Header("user-agent"), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
    EXPECT_EQ(ParseRequestHead("GET / HTTP/1.1\n\n", r, length), HeadStatus::kComplete);  // LF only

    struct Case {
        std::string bytes;
        HeadStatus want;
    };
    const Case cases[] = {
        {"GET / HTTP/1.0\r\nHost: x\r\n", HeadStatus::kIncomplete},
        {"", HeadStatus::kIncomplete},
        {"GET /\r\n\r\n", HeadStatus::kBad},
        {"GET x HTTP/1.0\r\n\r\n", HeadStatus::kBad},
        {"GET / FTP/1.0\r\n\r\n", HeadStatus::kBad},
        {"GET / HTTP/1.0\r\nno colon\r\n\r\n", HeadStatus::kBad},
        {"\r\n\r\n", HeadStatus::kBad},
        {std::string(kMaxRequestHead, 'a'), HeadStatus::kBad},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRequestHead(c.bytes, r, length), c.want) << c.bytes.substr(0, 40);
}

TEST(HttpMessage, QueryDecoding) {
    const auto q = ParseQuery("val1=-5&val2=a%20b&val3=%ea%b9%80+x&&bad=%zz&=v&flag");
    EXPECT_EQ(QueryValue(q, "val1"), "-5");
    EXPECT_EQ(QueryValue(q, "val2"), "a b");
    EXPECT_EQ(QueryValue(q, "val3"), "김+x");
    EXPECT_EQ(QueryValue(q, "bad"), "%zz");
    EXPECT_EQ(QueryValue(q, ""), "v");
    EXPECT_EQ(q.back(), (std::pair<std::string, std::string>{"flag", ""}));
    EXPECT_EQ(PercentDecode("%4"), "%4");
}

TEST(LookupPage, SignatureIsMd5OfTheAnsiText) {
    EXPECT_EQ(LookupSignature("5000", "teacher01"), "50f0de5b1a9bd35d6fd00cf625460648");
    EXPECT_EQ(LookupSignature("77", "김선생"), "d1fb3d90c657fea2612d0cced3b06241");  // CP949 bytes
}

TEST(LookupPage, Answers) {
    const std::string sig = LookupSignature("5000", "teacher01");
    const std::string denied =
        "result:false\ncode:1\nmessage:\xc0\xdf\xb8\xf8\xb5\xc8 \xc1\xa2\xb1\xd9\xc0\xd4\xb4\xcf\xb4\xd9.\n";
    struct Case {
        const char* name;
        std::function<void(SimOptions&)> setup;
        LookupRequest request;
        std::string body;
    };
    const Case cases[] = {
        {"address",
         [](SimOptions&) {},
         {"5000", sig, "teacher01"},
         "result:true\nrsip:127.0.0.1\nrsport:4321\n"},
        {"crlf",
         [](SimOptions& o) { o.lookupCrLf = true; },
         {"5000", sig, "teacher01"},
         "result:true\r\nrsip:127.0.0.1\r\nrsport:4321\r\n"},
        {"bad signature", [](SimOptions&) {}, {"5000", "0" + sig.substr(1), "teacher01"}, denied},
        {"val1 not a number", [](SimOptions&) {}, {"50x", LookupSignature("50x", "t"), "t"}, denied},
        {"val1 beyond 32 bits",
         [](SimOptions&) {},
         {"2147483648", LookupSignature("2147483648", "t"), "t"},
         denied},
        {"lookup-denied",
         [](SimOptions& o) { FindScenario("lookup-denied")->apply(o); },
         {"5000", sig, "teacher01"},
         denied},
        {"lookup-message-first",
         [](SimOptions& o) { FindScenario("lookup-message-first")->apply(o); },
         {"5000", sig, "teacher01"},
         "result:false\nmessage:" + WideToAnsi(u"서비스 점검 중입니다.") + "\ncode:1\n"},
        {"lookup-no-address",
         [](SimOptions& o) { FindScenario("lookup-no-address")->apply(o); },
         {"5000", sig, "teacher01"},
         "result:true\n"},
        {"unknown teacher",
         [](SimOptions& o) { o.teacherId = "other"; },
         {"5000", sig, "teacher01"},
         "result:false\ncode:2\nmessage:" + WideToAnsi(u"유효하지않은  선생님 ID 입니다.") + "\n"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        c.setup(o);
        EXPECT_EQ(AnswerLookup(c.request, o, 4321).body, c.body) << c.name;
    }
}

TEST(LoginServer, IdentificationChecks) {
    const std::u16string good = u"3,teacher01,10.0.0.7,50123,3.0.1.1007,1,Reserved,Reserved";
    EXPECT_TRUE(CheckLoginIdentification(good, 50123, "").empty());
    EXPECT_TRUE(CheckLoginIdentification(good, 50123, "teacher01").empty());
    struct Case {
        std::u16string args;
        const char* mentions;
    };
    const Case cases[] = {
        {u"3,teacher01,10.0.0.7,50124,3.0.1.1007,1,Reserved,Reserved", "local port"},
        {u"3,teacher01,10.0.0.256,50123,3.0.1.1007,1,Reserved,Reserved", "local address"},
        {u"3,,10.0.0.7,50123,3.0.1.1007,1,Reserved,Reserved", "teacher ID"},
        {u"2,teacher01,10.0.0.7,50123,3.0.1.1007,1,Reserved,Reserved", "protocol number"},
        {u"3,teacher01,10.0.0.7,50123,3.0.1.1006,1,Reserved,Reserved", "pad version"},
        {u"3,teacher01,10.0.0.7,50123,3.0.1.1007,0,Reserved,Reserved", "client flag"},
        {u"3,teacher01,10.0.0.7,50123,3.0.1.1007,1,Reserved", "8 fields"},
        {u"", "8 fields"},
    };
    for (const Case& c : cases) {
        const auto problems = CheckLoginIdentification(c.args, 50123, "");
        ASSERT_FALSE(problems.empty()) << c.mentions;
        EXPECT_NE(problems.front().find(c.mentions), std::string::npos) << problems.front();
    }
    EXPECT_FALSE(CheckLoginIdentification(good, 50123, "someone").empty());
}

TEST(RelayServer, IdentificationFormByVersion) {
    EXPECT_TRUE(CheckRelayIdentification(u"t,orvane,1", "1.0.1.1000", "").empty());
    EXPECT_TRUE(
        CheckRelayIdentification(u"t,orvane,1", "1.0.1.999", "").empty());  // after 1.0.1.1000 as text
    EXPECT_TRUE(CheckRelayIdentification(u"t,orvane", "1.0.0.9", "").empty());
    EXPECT_FALSE(CheckRelayIdentification(u"t,orvane", "1.0.1.1000", "").empty());
    EXPECT_FALSE(CheckRelayIdentification(u"t,orvane,1", "1.0.0.9", "").empty());
    EXPECT_FALSE(CheckRelayIdentification(u"t,other,1", "1.0.1.1000", "").empty());
    EXPECT_FALSE(CheckRelayIdentification(u"t,orvane,2", "1.0.1.1000", "").empty());
}

TEST(PasswordAnswer, GoldenCipherAndReading) {
    const std::string key = "orvane-classroom-demo-aes-key-32";
    EXPECT_EQ(EncipherPassword("1234", key), "/Z74pInf9xkoE4sMjbVhag==");  // openssl enc -aes-256-cbc
    const PasswordAnswer right = ReadPasswordAnswer(u"0,/Z74pInf9xkoE4sMjbVhag==", key);
    EXPECT_TRUE(right.readable);
    EXPECT_TRUE(right.enciphered);
    EXPECT_EQ(right.password, "1234");

    // The pad's pass-through: the text and zero bytes up to the block.
    const PasswordAnswer plain = ReadPasswordAnswer(u"0,MTIzNAAAAAAAAAAAAAAAAA==", key);
    EXPECT_TRUE(plain.readable);
    EXPECT_FALSE(plain.enciphered);
    EXPECT_EQ(plain.password, "1234");

    for (const std::u16string& bad :
         {std::u16string(u"0,/Z74pInf9xkoE4sMjbVhag"), std::u16string(u"1,/Z74pInf9xkoE4sMjbVhag=="),
          std::u16string(u"/Z74pInf9xkoE4sMjbVhag=="), std::u16string(u"0,"), std::u16string(u"0,MTIz")})
        EXPECT_FALSE(ReadPasswordAnswer(bad, key).readable) << WideToUtf8String(bad);
    EXPECT_FALSE(ReadPasswordAnswer(u"0,/Z74pInf9xkoE4sMjbVhag==", "another-key").password == "1234");
}

TEST(PasswordAnswer, Base64) {
    EXPECT_EQ(DecodeBase64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(DecodeBase64("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_EQ(DecodeBase64("TQ=="), (std::vector<std::uint8_t>{'M'}));
    EXPECT_EQ(DecodeBase64(""), std::vector<std::uint8_t>{});
    for (const char* bad : {"TWF", "T===", "TQ=a", "TQ==TWFu", "TW-u", "TW u"})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

// The tiles whose pixels differ between two pictures of the same geometry.
std::vector<std::int32_t> DifferingTiles(const FrameGeometry& g, const QImage& a, const QImage& b) {
    std::vector<std::int32_t> tiles;
    for (int t = 0; t < g.tileCount(); ++t) {
        const int left = (t % g.tilesPerRow()) * g.tileWidth;
        const int top = (t / g.tilesPerRow()) * g.tileHeight;
        bool differs = false;
        for (int y = top; y < top + g.tileHeight && !differs; ++y)
            differs = std::memcmp(a.constScanLine(y) + left * 4, b.constScanLine(y) + left * 4,
                                  static_cast<std::size_t>(g.tileWidth) * 4) != 0;
        if (differs)
            tiles.push_back(t);
    }
    return tiles;
}

bool Lists(const std::vector<std::int32_t>& tiles, std::int32_t t) {
    return std::find(tiles.begin(), tiles.end(), t) != tiles.end();
}

// The frames' geometry by teacher generation, the pad's screen size and the monitor chosen, and
// where points of the virtual desktop land (the pad's numbers are untrusted).
TEST(MonitorLayout, GeometryAndPointsByGeneration) {
    MonitorLayout::Switches newer{false, 2, 1280, 720, 80, 80};
    MonitorLayout::Switches older = newer;
    older.followsPad = true;
    struct Case {
        const char* what;
        MonitorLayout::Switches switches;
        int padWidth, padHeight;  // 0: no "[RC00010]"
        int select;               // "[RC00023]", 0: none
        bool selected;
        FrameGeometry expected;
    };
    const Case cases[] = {
        {"newer: its own size and tiles", newer, 1366, 768, 0, false, {1280, 720, 80, 80, 0}},
        {"newer: second monitor", newer, 0, 0, 2, true, {1280, 720, 80, 80, 1}},
        {"newer: monitor 3 of 2 refused", newer, 0, 0, 3, false, {1280, 720, 80, 80, 0}},
        {"newer: monitor 0 refused", newer, 0, 0, 0, false, {1280, 720, 80, 80, 0}},
        {"older: its own size before the pad's", older, 0, 0, 0, false, {1280, 720, 160, 180, 0}},
        {"older: the pad's size cut by the tile rule", older, 1366, 768, 0, false, {1366, 768, 683, 192, 0}},
        {"older: one monitor only", older, 1920, 1080, 2, false, {1920, 1080, 120, 135, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorLayout layout(c.switches);
        if (c.padWidth > 0)
            layout.SetPadScreen(c.padWidth, c.padHeight);
        EXPECT_EQ(layout.Select(c.select), c.selected);
        const FrameGeometry g = layout.Geometry();
        EXPECT_EQ(g, c.expected);
        EXPECT_EQ(layout.desktopWidth(), layout.monitors() * g.width);
        EXPECT_EQ(layout.selectedLeft(), (layout.selected() - 1) * g.width);
        int x = -1, y = -1;
        EXPECT_EQ(layout.Locate(g.width + 5, 7, x, y), layout.monitors() == 2 ? 2 : 0);
        EXPECT_EQ(layout.Locate(5, 7, x, y), 1);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 7);
        EXPECT_EQ(layout.Locate(-1, 7, x, y), 0);
        EXPECT_EQ(layout.Locate(5, g.height, x, y), 0);
        EXPECT_EQ(layout.Locate(layout.desktopWidth(), 0, x, y), 0);
    }
}

// A desktop that only records what lands on it: what a real X desktop behind the seam would be told.
class RecordingDesktop final : public PodiumDesktop {
  public:
    struct RecordedScreen final : DesktopScreen {
        explicit RecordedScreen(const FrameGeometry& g) : g_(g) {}
        const FrameGeometry& geometry() const override { return g_; }
        const QImage& picture() const override { return picture_; }
        void ShowFrame(int) override {}
        QRect busyArea(int) const override { return {}; }
        std::vector<std::int32_t> TakeChangedTiles() override { return {}; }
        void MarkChanged(const std::vector<std::int32_t>&) override {}
        void MovePointer(int x, int y) override { Note("move", x, y); }
        void AddMark(int x, int y, Mark mark) override {
            Note(mark == Mark::kLeftUp ? "up" : mark == Mark::kRightDown ? "right" : "down", x, y);
        }
        void Type(char16_t c) override { text_ += c; }
        void Scroll(int delta) override { Note("scroll", delta, 0); }
        void SetKoreanInput(bool) override {}
        const std::u16string& text() const override { return text_; }
        int scrollOffset() const override { return 0; }
        QRect textBox() const override { return {}; }
        QRect listArea() const override { return {}; }
        void Note(const char* what, int a, int b) {
            log.push_back(std::to_string(g_.monitor + 1) + " " + what + " " + std::to_string(a) + "," +
                          std::to_string(b));
        }
        FrameGeometry g_;
        QImage picture_;
        std::u16string text_;
        std::vector<std::string> log;
    };
    DesktopScreen& Screen(const FrameGeometry& g) override {
        auto& screen = screens[g.monitor];
        if (!screen || !(screen->geometry() == g))
            screen = std::make_unique<RecordedScreen>(g);
        return *screen;
    }
    void SetKoreanInput(bool korean) override { korean_ = korean; }
    bool koreanInput() const override { return korean_; }
    std::vector<std::string> All() const {
        std::vector<std::string> all;
        for (const auto& [index, screen] : screens)
            all.insert(all.end(), screen->log.begin(), screen->log.end());
        return all;
    }
    std::map<int, std::unique_ptr<RecordedScreen>> screens;
    bool korean_ = false;
};

// Input lands on the monitor under it in that monitor's pixels; nothing lands before the pad is let
// in or off every monitor; the wheel off every monitor scrolls the selected one; typed text goes to
// the selected monitor.
TEST(InputReceipt, RecordsLandOnTheDesktopBehindTheSeam) {
    EventLog log("", false, false);
    MonitorLayout layout({false, 2, 1280, 720, 80, 80});
    RecordingDesktop desktop;
    InputReceipt input(log, 1, layout, desktop);
    const std::vector<MouseEventRecord> records = {
        {kWmMouseMove, 0, 100, 50, 0},       {kWmLButtonDown, 1, 1300, 700, 0},
        {kWmLButtonUp, 0, 1300, 700, 0},     {kWmRButtonDown, 2, 2559, 0, 0},
        {kWmLButtonDown, 1, 2560, 10, 0},    {kWmLButtonDown, 1, -1, 10, 0},
        {kWmMouseWheel, 0, 9000, 9000, 120},
    };
    input.OnMouse(records, false);
    EXPECT_TRUE(desktop.All().empty()) << "the pad is not let in yet";
    input.OnMouse(records, true);
    EXPECT_EQ(desktop.All(), (std::vector<std::string>{"1 move 100,50", "1 scroll 120,0", "2 down 20,700",
                                                       "2 up 20,700", "2 right 1279,0"}));
    MonitorLayout second({false, 2, 1280, 720, 80, 80});
    ASSERT_TRUE(second.Select(2));
    InputReceipt onSecond(log, 1, second, desktop);
    onSecond.OnCharacter(u"44032");
    onSecond.OnCharacter(u"0");
    onSecond.OnCharacter(u"65536");
    onSecond.OnCharacter(u"12x");
    EXPECT_EQ(desktop.screens.at(1)->text(), u"가");
    onSecond.OnInputToggle();
    EXPECT_TRUE(desktop.koreanInput());
}

// Every step of the desktop changes its picture, and every tile whose pixels changed is listed for
// the next frame (the tiles of the click point, the text box, the list among them).
TEST(TestDesktop, EveryReactionIsVisibleAndItsTilesAreListed) {
    sim_test::EnsureOffscreenGui();
    const FrameGeometry geometries[] = {
        {1920, 1080, 120, 120, 0}, {1280, 720, 80, 80, 1}, {320, 240, 40, 40, 2}, {240, 150, 120, 150, 0}};
    for (const FrameGeometry& g : geometries) {
        TestDesktop d(g);
        EXPECT_EQ(d.TakeChangedTiles(), AllTiles(g));
        const int cx = g.width / 3, cy = g.height / 2;
        const QRect box = d.textBox();
        const QRect list = d.listArea();
        const int boxTile = TileAt(g, box.left() + 2, box.bottom() - 2);
        const int listTile = TileAt(g, list.center().x(), list.center().y());
        struct Step {
            const char* what;
            std::function<void()> act;
            int mustList;  // a tile that must be listed, or -1
        };
        const Step steps[] = {
            {"frame 1", [&] { d.ShowFrame(1); },
             TileAt(g, d.timerAt(1).center().x(), d.timerAt(1).center().y())},
            {"frame 5", [&] { d.ShowFrame(5); }, -1},
            {"pointer", [&] { d.MovePointer(cx + 30, cy + 20); }, TileAt(g, cx + 31, cy + 21)},
            {"left down", [&] { d.AddMark(cx, cy, TestDesktop::Mark::kLeftDown); }, TileAt(g, cx, cy)},
            {"left up", [&] { d.AddMark(cx, cy, TestDesktop::Mark::kLeftUp); }, TileAt(g, cx, cy)},
            {"right down", [&] { d.AddMark(cx / 2, cy / 2, TestDesktop::Mark::kRightDown); },
             TileAt(g, cx / 2, cy / 2)},
            {"type a", [&] { d.Type(u'a'); }, boxTile},
            {"type 가", [&] { d.Type(u'가'); }, boxTile},
            {"backspace", [&] { d.Type(8); }, boxTile},
            {"enter", [&] { d.Type(13); }, boxTile},
            {"wheel down a notch", [&] { d.Scroll(-120); }, listTile},
            {"pan up half a notch", [&] { d.Scroll(60); }, listTile},
            {"Korean input", [&] { d.SetKoreanInput(true); }, -1},
        };
        for (const Step& step : steps) {
            const QImage before = d.picture().copy();
            step.act();
            const std::vector<std::int32_t> listed = d.TakeChangedTiles();
            const std::vector<std::int32_t> differ = DifferingTiles(g, before, d.picture());
            EXPECT_FALSE(differ.empty())
                << g.width << "x" << g.height << " " << step.what << " shows nothing";
            for (std::int32_t t : differ)
                EXPECT_TRUE(Lists(listed, t))
                    << g.width << "x" << g.height << " " << step.what << " tile " << t;
            if (step.mustList >= 0) {
                EXPECT_TRUE(Lists(listed, step.mustList)) << g.width << "x" << g.height << " " << step.what;
            }
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
        }
        EXPECT_EQ(d.text(), u"a\n");
        EXPECT_GT(d.scrollOffset(), 0);
        EXPECT_TRUE(d.TakeChangedTiles().empty());
    }
}

TEST(TestDesktop, TextAndScrollStayBounded) {
    sim_test::EnsureOffscreenGui();
    TestDesktop d({320, 240, 40, 40, 0});
    for (int i = 0; i < 2100; ++i)
        d.Type(static_cast<char16_t>(u'a' + i % 26));
    EXPECT_EQ(d.text().size(), TestDesktop::kMaxText);
    EXPECT_EQ(d.text().back(), u'a' + 2099 % 26);
    d.Type(0xD83D);  // a surrogate pair types one character, and Backspace takes it whole
    d.Type(0xDE00);
    EXPECT_EQ(d.text().substr(d.text().size() - 2), u"\U0001F600");
    d.Type(8);
    EXPECT_EQ(d.text().back(), u'a' + 2099 % 26);
    d.Scroll(120 * 1000);  // up past the top
    EXPECT_EQ(d.scrollOffset(), 0);
    d.Scroll(-120 * 100000);  // down past the end: the last row at the bottom
    const int end = d.scrollOffset();
    EXPECT_GT(end, 0);
    d.Scroll(-120);
    EXPECT_EQ(d.scrollOffset(), end);
}

TEST(RemoteInput, RecordsAreNamedForTheLog) {
    const struct {
        MouseEventRecord record;
        const char* json;
    } mouse[] = {
        {{0x201, 1, 640, 360, 0},
         R"({"message":513,"name":"WM_LBUTTONDOWN","flags":1,"mk":"MK_LBUTTON","x":640,"y":360,"delta":0})"},
        {{0x20A, 0x0C, -5, 7, -60},
         R"({"message":522,"name":"WM_MOUSEWHEEL","flags":12,"mk":"MK_SHIFT|MK_CONTROL","x":-5,"y":7,"delta":-60})"},
        {{0x205, 0x12, 1, 2, 0},
         R"({"message":517,"name":"WM_RBUTTONUP","flags":18,"mk":"MK_RBUTTON|MK_MBUTTON","x":1,"y":2,"delta":0})"},
        {{0x200, 0, 0, 0, 0},
         R"({"message":512,"name":"WM_MOUSEMOVE","flags":0,"mk":"","x":0,"y":0,"delta":0})"},
        {{0x2A3, 0x101, 9, 9, 120},
         R"({"message":675,"name":"0x02A3","flags":257,"mk":"MK_LBUTTON|0x100","x":9,"y":9,"delta":120})"},
    };
    for (const auto& c : mouse)
        EXPECT_EQ(MouseRecordFields(c.record).Text(), c.json);

    const struct {
        KeyEventRecord record;
        const char* json;
    } keys[] = {
        {{0x100, 0x41, 1, 0x1E},
         R"({"message":256,"name":"WM_KEYDOWN","vk":65,"key":"A","repeat":1,"flags":30,"scan":30,)"
         R"("extended":false,"alt":false,"previous":false,"transition":false})"},
        // Alt's fixed release word, and F10's sign-extended one from the system-key path.
        {{0x101, 0x12, 1, 0xC026},
         R"({"message":257,"name":"WM_KEYUP","vk":18,"key":"Menu","repeat":1,"flags":49190,"scan":38,)"
         R"("extended":false,"alt":false,"previous":true,"transition":true})"},
        {{0x101, 0x79, 1, static_cast<std::int32_t>(0xFFFFC044)},
         R"({"message":257,"name":"WM_KEYUP","vk":121,"key":"F10","repeat":1,"flags":-16316,"scan":68,)"
         R"("extended":false,"alt":false,"previous":true,"transition":true})"},
        {{0x100, 0x25, 3, 0x414B},
         R"({"message":256,"name":"WM_KEYDOWN","vk":37,"key":"Left","repeat":3,"flags":16715,"scan":75,)"
         R"("extended":true,"alt":false,"previous":true,"transition":false})"},
        {{0x100, 0x15, 1, 0x21F2},
         R"({"message":256,"name":"WM_KEYDOWN","vk":21,"key":"Hangul","repeat":1,"flags":8690,"scan":242,)"
         R"("extended":true,"alt":true,"previous":false,"transition":false})"},
        {{0x104, 300, 0, 0},
         R"({"message":260,"name":"0x0104","vk":300,"key":"0x12C","repeat":0,"flags":0,"scan":0,)"
         R"("extended":false,"alt":false,"previous":false,"transition":false})"},
    };
    for (const auto& c : keys)
        EXPECT_EQ(KeyRecordFields(c.record).Text(), c.json);
}

TEST(RemoteInput, KeyRecordsTypeWhatAKeyboardWould) {
    auto down = [](int vk, int repeat = 1) { return KeyEventRecord{kWmKeyDown, vk, repeat, 0}; };
    auto up = [](int vk) { return KeyEventRecord{kWmKeyUp, vk, 1, 0xC000}; };
    const struct {
        const char* what;
        std::vector<KeyEventRecord> keys;
        std::u16string typed;
    } cases[] = {
        {"Shift",
         {down(0x10), down('H'), up(0x10), up('H'), down('I'), down(' '), down('1'), down(0xA0), down('1')},
         u"Hi 1!"},
        {"Caps Lock, then Shift inverts it",
         {down(0x14), up(0x14), down('A'), down(0x10), down('B'), up(0x10)},
         u"Ab"},
        {"Ctrl and Alt type nothing",
         {down(0x11), down('C'), up(0x11), down(0x12), down('V'), up(0x12), down('C')},
         u"c"},
        {"repeat count", {down('X', 3), down('Y', 1000)}, u"xxx" + std::u16string(64, u'y')},
        {"Backspace, Enter, numpad, punctuation",
         {down(8), down(0x0D), down(0x63), down(0xBE), down(0x10), down(0xBF)},
         u"\b\r3.?"},
        {"releases and other keys type nothing",
         {up('A'), down(0x25), down(0x70), down(0xE5), {0x104, 'A', 1, 0}},
         u""},
    };
    for (const auto& c : cases) {
        KeyTyper typer;
        std::u16string typed;
        for (const KeyEventRecord& r : c.keys)
            typed += typer.OnKey(r);
        EXPECT_EQ(typed, c.typed) << c.what;
    }
}

// Each broken frame gets past the reader's earlier checks and fails exactly at its own.
TEST(HostileFrames, EachFailsTheFrameReaderAtItsOwnStep) {
    sim_test::EnsureOffscreenGui();
    const FrameGeometry g{1280, 720, 80, 80, 0};
    TestDesktop desktop(g);
    FrameEncoder encoder(75);
    enum class FailsAt { kNothing, kStream, kInflate, kBlock, kJpeg };
    const struct {
        HostileFrame kind;
        FailsAt fails;
    } cases[] = {
        {HostileFrame::kCorruptDeflate, FailsAt::kInflate},
        {HostileFrame::kShortBlock, FailsAt::kBlock},
        {HostileFrame::kTilesOutside, FailsAt::kBlock},
        {HostileFrame::kBeforeTileSize, FailsAt::kNothing},
        {HostileFrame::kBadJpeg, FailsAt::kJpeg},
        {HostileFrame::kHugeLength, FailsAt::kInflate},
        {HostileFrame::kHugePacket, FailsAt::kStream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HostileFrameName(c.kind));
        const HostileFrameOut out = MakeHostileFrame(c.kind, desktop, encoder, 7);
        EXPECT_FALSE(out.detail.empty());
        if (c.fails == FailsAt::kStream) {
            CPacket packet;
            EXPECT_EQ(CutPacket(out.wire, packet).status, PacketCut::kBad);
            EXPECT_EQ(out.packet.kind, PacketKind::kEmpty);
            continue;
        }
        EXPECT_EQ(out.packet.kind, PacketKind::kCompressedFrame);
        EXPECT_EQ(out.packet.tagValue, 7);
        std::vector<std::uint8_t> block;
        const bool inflated = InflateFramePacket(out.packet, block);
        if (c.fails == FailsAt::kInflate) {
            EXPECT_FALSE(inflated);
            continue;
        }
        ASSERT_TRUE(inflated);
        TileFrameView view;
        const bool parsed = ParseTileFrameBlock(block, g.tileCount(), view);
        if (c.fails == FailsAt::kBlock) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(view.indices, out.tiles);
        TileJpegDecoder decoder;
        const int width = static_cast<int>(view.indices.size()) * g.tileWidth;
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(width) * g.tileHeight * 4);
        EXPECT_EQ(decoder.Decode(view.jpeg, width, g.tileHeight, strip.data(), width * 4),
                  c.fails == FailsAt::kNothing);
    }
}

TEST(EventLog, JsonStrings) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(JsonObject().Str("k", "수업").Int("n", -3).Bool("b", true).Text(),
              "{\"k\":\"수업\",\"n\":-3,\"b\":true}");
}

}  // namespace
}  // namespace orvane::sim
