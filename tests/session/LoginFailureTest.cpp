// Every way the login phase can fail after the login server's greeting ends in a message and the
// end of the program (or the window's close after an invalid answer), never in an invisible pad.
// The login server here is a scripted loopback peer: it greets, takes the pad's identification, and
// then does one hostile thing.
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "session/SessionFixture.h"

namespace orvane::testing {
namespace {

QByteArray Wire(const CPacket& packet) {
    const std::vector<std::uint8_t> bytes = packet.Serialize(0x5A);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A relay envelope whose inner packet claims 2 GiB: the outer length is small and honest.
QByteArray HugeInnerEnvelope() {
    CPacket envelope;
    envelope.kind = PacketKind::kRelayEnvelope;
    envelope.inner = {1, 0, 0, 0, 0};
    QByteArray wire = Wire(envelope);
    const int innerLength = 8 + 1 + 4 + 4;  // header, kind, the two ids
    wire[innerLength + 0] = 0;
    wire[innerLength + 1] = 0;
    wire[innerLength + 2] = 0;
    wire[innerLength + 3] = '\x80';
    return wire;
}

// After the greeting and the pad's "[US00001]", `afterIdentification` runs on the connection.
class ScriptedLoginServer {
  public:
    explicit ScriptedLoginServer(std::function<void(QTcpSocket&)> afterIdentification)
        : after_(std::move(afterIdentification)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* connection = server_.nextPendingConnection();
            connection->write(Wire(CPacket(u"[UR00001]0,OK")));
            // The connection's first data is the pad's identification.
            auto answered = std::make_shared<bool>(false);
            QObject::connect(connection, &QTcpSocket::readyRead, [this, connection, answered] {
                connection->readAll();
                if (!*answered) {
                    *answered = identified_ = true;
                    after_(*connection);
                }
            });
        });
    }
    int port() const { return server_.serverPort(); }
    bool identified() const { return identified_; }

  private:
    QTcpServer server_;
    std::function<void(QTcpSocket&)> after_;
    bool identified_ = false;
};

struct LoginFailure {
    const char* name;
    std::function<void(QTcpSocket&)> act;
    int message;  // string id
    bool closes;  // the window's close request (invalid answer) rather than the end of the program
};

class LoginFailureTest : public SessionTest, public ::testing::WithParamInterface<LoginFailure> {};

TEST_P(LoginFailureTest, EndsWithAMessage) {
    const LoginFailure& c = GetParam();
    ScriptedLoginServer login(c.act);
    SessionTimings t = Timings();
    t.packetDeadlineMs = 300;
    t.loginAnswerTimeoutMs = 600;
    StartSession(t, login.port());
    ASSERT_TRUE(RunUntilFinished());
    EXPECT_TRUE(login.identified());
    EXPECT_EQ(host_.Messages(), std::vector<std::string>{S(c.message)});
    EXPECT_EQ(host_.closed, c.closes);
    EXPECT_EQ(host_.ended, !c.closes);
    EXPECT_FALSE(host_.Saw("shown:1"));
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheGreeting, LoginFailureTest,
    ::testing::Values(
        LoginFailure{"closes", [](QTcpSocket& s) { s.disconnectFromHost(); }, 230, false},
        LoginFailure{"stalls_half_a_packet",
                     [](QTcpSocket& s) { s.write(Wire(CPacket(u"[UR00002]1,2,3,4,5,6,7")).left(21)); }, 230,
                     false},
        LoginFailure{"says_nothing_more", [](QTcpSocket&) {}, 230, false},
        LoginFailure{"sends_a_2_GiB_inner_packet", [](QTcpSocket& s) { s.write(HugeInnerEnvelope()); }, 232,
                     true},
        LoginFailure{"sends_a_bad_length",
                     [](QTcpSocket& s) { s.write(QByteArray("\xA2\xA1\xA5\x5A\xFF\xFF\xFF\x7F", 8)); }, 232,
                     true},
        LoginFailure{"sends_kind_6",
                     [](QTcpSocket& s) { s.write(QByteArray("\xA2\xA1\xA5\x5A\x05\x00\x00\x00\x06", 9)); },
                     232, true}),
    [](const ::testing::TestParamInfo<LoginFailure>& info) { return std::string(info.param.name); });

// A relay that greets and then never gives its session numbers ends the session like an unreachable
// podium PC, instead of leaving the pad waiting unseen.
TEST_F(SessionTest, RelayThatGreetsAndFallsSilentEnds) {
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));
    QObject::connect(&relay, &QTcpServer::newConnection,
                     [&] { relay.nextPendingConnection()->write(Wire(CPacket(u"[FR00001]1.0.1.1000"))); });
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const std::string deadPort = std::to_string(gone.serverPort());
    gone.close();
    ScriptedLoginServer login([&](QTcpSocket& s) {
        s.write(Wire(CPacket(u"[UR00004]127.0.0.1," + W(std::to_string(relay.serverPort())))));
        s.write(Wire(CPacket(u"[UR00002]a,b,c,d,127.0.0.1," + W(deadPort) + u",x")));
    });
    SessionTimings t = Timings();
    t.connectTimeoutMs = 200;
    t.loginAnswerTimeoutMs = 400;
    StartSession(t, login.port());
    ASSERT_TRUE(RunUntilFinished());
    EXPECT_EQ(host_.Messages(), std::vector<std::string>{S(231) + "(127.0.0.1:" + deadPort + ")"});
    EXPECT_TRUE(host_.ended);
}

// A login after a refusal is watched like the first: a server that accepts and never greets ends
// the session with the time-out's message instead of leaving it waiting.
TEST_F(SessionTest, SilentServerOnTheRetryTimesOut) {
    StartClassroom({"--scenario", "login-refuse-once"}, false);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    host_.loginAnswer = LoginTarget{u"teacher02", u"127.0.0.1", W(std::to_string(silent.serverPort()))};
    SessionTimings t = Timings();
    t.loginTimeoutMs = 300;
    StartSession(t);
    ASSERT_TRUE(RunUntilFinished());
    EXPECT_EQ(host_.WithPrefix("login-dialog:"), std::vector<std::string>{"teacher01"});
    EXPECT_EQ(host_.Messages().back(), S(230));
    EXPECT_TRUE(host_.ended);
}

}  // namespace
}  // namespace orvane::testing
