#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "login/HttpClient.h"
#include "support/TestHttpServer.h"

namespace orvane {
namespace {

using test::MakeReply;
using test::TestHttpReply;
using test::TestHttpRequest;
using test::TestHttpServer;
using namespace std::chrono_literals;

// Short time-outs so that a client that waits where it should not fails the case instead of hanging.
HttpOptions ShortOptions() {
    HttpOptions options;
    options.connectTimeout = 5s;
    options.sendTimeout = 5s;
    options.receiveTimeout = 5s;
    return options;
}

TEST(UrlEncodeQuery, EncodesUtf8BytesWithLowerCaseEscapes) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u"val1=1&val2=a b", u"val1%3d1%26val2%3da%20b"},
        {u"a+b", u"a%2bb"},
        {u"!%'()*-./:_~09AZaz", u"!%'()*-./:_~09AZaz"},
        {u"선생님", u"%ec%84%a0%ec%83%9d%eb%8b%98"},
        {u"\"#<>?@[]^`{|}\t", u"%22%23%3c%3e%3f%40%5b%5d%5e%60%7b%7c%7d%09"},
        {std::u16string(1, u'\0') + u"\u00e9", u"%00%c3%a9"},
    };
    for (const auto& [text, expected] : cases) {
        std::u16string out = u"stale";
        EXPECT_TRUE(UrlEncodeQuery(text, out));
        EXPECT_EQ(out, expected);
    }
}

TEST(UrlEncodeQuery, FailsBeyond1022Characters) {
    std::u16string out;
    EXPECT_TRUE(UrlEncodeQuery(std::u16string(1022, u'a'), out));
    EXPECT_EQ(out.size(), 1022u);
    EXPECT_FALSE(UrlEncodeQuery(std::u16string(1023, u'a'), out));
    EXPECT_TRUE(out.empty());
    // 340 spaces encode to 1020 characters; one more byte of any kind crosses the limit.
    EXPECT_TRUE(UrlEncodeQuery(std::u16string(340, u' ') + u"ab", out));
    EXPECT_FALSE(UrlEncodeQuery(std::u16string(340, u' ') + u"a ", out));
}

TEST(ParseHttpUrl, SplitsWithoutDecoding) {
    struct Case {
        std::u16string url;
        bool ok = false;
        bool secure = false;
        std::u16string server = {};
        int port = 0;
        std::u16string path = {}, user = {}, password = {};
    };
    const Case cases[] = {
        {u"http://host", true, false, u"host", 80, u"/", u"", u""},
        {u"HTTPS://Host:8443/a%20b/c.jsp", true, true, u"Host", 8443, u"/a%20b/c.jsp", u"", u""},
        {u"http://me:secret@10.0.0.1:81/x?y=1", true, false, u"10.0.0.1", 81, u"/x?y=1", u"me", u"secret"},
        {u"http://h?q", true, false, u"h", 80, u"/?q", u"", u""},
        {u"https://[::1]:9/", true, true, u"::1", 9, u"/", u"", u""},
        {u"ftp://host/file", false},
        {u"host/path", false},
        {u"http:///path", false},
        {u"http://host:0/", false},
        {u"http://host:65536/", false},
        {u"http://host:8x/", false},
    };
    for (const auto& c : cases) {
        HttpTarget t;
        ASSERT_EQ(ParseHttpUrl(c.url, t), c.ok) << std::string(c.url.begin(), c.url.end());
        if (!c.ok)
            continue;
        EXPECT_EQ(t.secure, c.secure);
        EXPECT_EQ(t.server, c.server);
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.path, c.path);
        EXPECT_EQ(t.user, c.user);
        EXPECT_EQ(t.password, c.password);
    }
}

TEST(ContentDisposition, TakesTheNameAfterFilenameAnyCase) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"attachment; FILENAME=Setup.exe", u"Setup.exe"},
        {u"attachment; filename=\"a b.txt\"; size=3", u"\"a b.txt\""},
        {u"attachment; FileName=  x.bin  ", u"x.bin"},
        {u"attachment; filename*=UTF-8''x.bin", u""},
        {u"inline", u""},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(FileNameFromContentDisposition(value), name);
}

TEST(HttpClient, FetchesBodyAndFileNameWithFixedRequest) {
    const std::string body("binary\0body\xff", 12);
    TestHttpServer server(TestHttpServer::Transport::kPlain, [&](const TestHttpRequest&) {
        return MakeReply(200, body, {"Content-Disposition: attachment; FILENAME=Setup.exe"});
    });
    HttpResponse response;
    ASSERT_EQ(HttpRequest(server.Url("http", "/tavl/page.jsp"), u"val1=1&val2=a b&val3=선생님", response,
                          ShortOptions()),
              kHttpOk);
    EXPECT_EQ(response.body, body);
    EXPECT_EQ(response.fileName, u"Setup.exe");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestHttpRequest& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.target, "/tavl/page.jsp?val1=1&val2=a%20b&val3=%ec%84%a0%ec%83%9d%eb%8b%98");
    EXPECT_EQ(r.HeaderNames(),
              (std::vector<std::string>{"Host", "Accept", "Accept-Language", "User-Agent", "Connection"}));
    EXPECT_EQ(r.Header("Host"), server.HostPort());
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Accept-Language"), "ko");
    EXPECT_EQ(r.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
    EXPECT_EQ(r.Header("Connection"), "Close");
}

TEST(HttpClient, QueryKeepsLiteralSeparatorEscapesAndEmptyQueryAddsNothing) {
    TestHttpServer server(TestHttpServer::Transport::kPlain,
                          [](const TestHttpRequest&) { return MakeReply(200, "ok"); });
    HttpResponse response;
    ASSERT_EQ(HttpRequest(server.Url("http", "/p"), u"a=%3d%26%3D", response, ShortOptions()), kHttpOk);
    ASSERT_EQ(HttpRequest(server.Url("http", "/p"), u"", response, ShortOptions()), kHttpOk);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/p?a==&%3D");
    EXPECT_EQ(requests[1].target, "/p");
}

TEST(HttpClient, UserAndPasswordGoOnlyToPlainHttp) {
    TestHttpServer server(TestHttpServer::Transport::kSniff,
                          [](const TestHttpRequest&) { return MakeReply(200, "ok"); });
    HttpResponse response;
    const std::string hostPortText = server.HostPort();
    const std::u16string hostPort(hostPortText.begin(), hostPortText.end());
    ASSERT_EQ(HttpRequest(u"http://me:pw@" + hostPort + u"/", u"", response, ShortOptions()), kHttpOk);
    ASSERT_EQ(HttpRequest(u"https://me:pw@" + hostPort + u"/", u"", response, ShortOptions()), kHttpOk);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic bWU6cHc=");
    EXPECT_TRUE(requests[1].tls);
    EXPECT_EQ(requests[1].Header("Authorization"), "");
}

// The status decides before a body byte is read: the server sends the head, announces a large body and
// holds the connection; a client that went on reading would run into its receive time-out instead.
TEST(HttpClient, RedirectAndErrorStatusesEndWithoutReadingTheBody) {
    const std::pair<int, int> cases[] = {{301, kHttpRedirect},  {302, kHttpRedirect},  {303, kHttpRedirect},
                                         {304, kHttpBadStatus}, {404, kHttpBadStatus}, {500, kHttpBadStatus},
                                         {201, kHttpBadStatus}};
    for (const auto& [status, expected] : cases) {
        TestHttpServer server(TestHttpServer::Transport::kPlain, [status = status](const TestHttpRequest&) {
            TestHttpReply reply;
            reply.bytes = "HTTP/1.0 " + std::to_string(status) +
                          " X\r\nLocation: http://elsewhere/\r\nContent-Length: 100000\r\n\r\n";
            reply.holdOpen = true;
            return reply;
        });
        HttpResponse response;
        response.body = "stale";
        EXPECT_EQ(HttpRequest(server.Url("http", "/"), u"", response, ShortOptions()), expected) << status;
        EXPECT_TRUE(response.body.empty());
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].clientClosedFirst) << status;
    }
}

TEST(HttpClient, NothingIsSentForAnUnusableUrlOrAnOverlongQuery) {
    TestHttpServer server(TestHttpServer::Transport::kSniff,
                          [](const TestHttpRequest&) { return MakeReply(200, "ok"); });
    HttpResponse response;
    const std::string hostPortText = server.HostPort();
    const std::u16string hostPort(hostPortText.begin(), hostPortText.end());
    EXPECT_EQ(HttpRequest(u"ftp://" + hostPort + u"/", u"", response, ShortOptions()), kHttpBadUrl);
    EXPECT_EQ(HttpRequest(u"gopher:" + hostPort, u"", response, ShortOptions()), kHttpBadUrl);
    // 1023 characters once encoded (341 escaped bytes), over HTTP and HTTPS.
    const std::u16string query(341, u' ');
    EXPECT_EQ(HttpRequest(server.Url("http", "/"), query, response, ShortOptions()), kHttpSendFailed);
    EXPECT_EQ(HttpRequest(server.Url("https", "/"), query, response, ShortOptions()), kHttpSendFailed);
    EXPECT_EQ(server.GetStats().connections, 0);
}

TEST(HttpClient, SelfSignedHttpsSucceedsAfterOneRelaxedResend) {
    TestHttpServer server(TestHttpServer::Transport::kTls, [](const TestHttpRequest& r) {
        return MakeReply(200, r.tls ? "secure" : "plain");
    });
    HttpResponse response;
    ASSERT_EQ(HttpRequest(server.Url("https", "/x"), u"a=1", response, ShortOptions()), kHttpOk);
    EXPECT_EQ(response.body, "secure");
    const auto stats = server.GetStats();
    EXPECT_EQ(stats.tlsFailed, 1);    // the first handshake refused the certificate
    EXPECT_EQ(stats.tlsAccepted, 1);  // the resend
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/x?a=1");
    EXPECT_EQ(requests[0].HeaderNames(),
              (std::vector<std::string>{"Host", "Accept", "Accept-Language", "User-Agent", "Connection"}));
}

// Only a certificate that no trusted authority vouches for earns the resend; a trusted certificate
// with the wrong name or dates is refused outright.
TEST(HttpClient, OnlyAnUntrustedCertificateIsRetried) {
    struct Case {
        const char* name;
        test::CertificateSpec wanted;
        bool trustIt;
        int result;
        int connections;
    };
    test::CertificateSpec otherName;
    otherName.commonName = "service.example";
    otherName.ipAddresses = {};
    otherName.dnsNames = {"service.example"};
    test::CertificateSpec expired;
    expired.validFrom = -2 * 86400;
    expired.validUntil = -86400;
    const Case cases[] = {
        {"trusted", {}, true, kHttpOk, 1},
        {"trusted, other name", otherName, true, kHttpSendFailed, 1},
        {"trusted, expired", expired, true, kHttpSendFailed, 1},
        {"untrusted, other name", otherName, false, kHttpOk, 2},
        {"untrusted, expired", expired, false, kHttpOk, 2},
    };
    for (const auto& c : cases) {
        TestHttpServer server(
            TestHttpServer::Transport::kTls, [](const TestHttpRequest&) { return MakeReply(200, "ok"); },
            test::MakeSelfSignedCertificate(c.wanted));
        HttpOptions options = ShortOptions();
        if (c.trustIt)
            options.caCertificatesPem = server.certificate().certificatePem;
        HttpResponse response;
        EXPECT_EQ(HttpRequest(server.Url("https", "/"), u"", response, options), c.result) << c.name;
        EXPECT_EQ(server.GetStats().connections, c.connections) << c.name;
        EXPECT_EQ(server.Requests().size(), c.result == kHttpOk ? 1u : 0u) << c.name;
    }
}

TEST(HttpClient, HttpsToAPlainServerFailsAndTheFallbackUsesPlainHttp) {
    TestHttpServer server(TestHttpServer::Transport::kPlain,
                          [](const TestHttpRequest&) { return MakeReply(200, "plain answer"); });
    HttpResponse response;
    EXPECT_EQ(HttpRequest(server.Url("https", "/p"), u"k=v", response, ShortOptions()), kHttpSendFailed);
    EXPECT_EQ(server.GetStats().connections, 1);  // no resend: the handshake failed, not the trust
    ASSERT_EQ(HttpRequestWithFallback(server.Url("https", "/p"), u"k=v", response, ShortOptions()), kHttpOk);
    EXPECT_EQ(response.body, "plain answer");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/p?k=v");
}

TEST(HttpClient, ServerThatNeverAnswersTimesOut) {
    TestHttpServer server(TestHttpServer::Transport::kPlain, [](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.answer = false;
        return reply;
    });
    HttpOptions options;
    options.receiveTimeout = 300ms;
    HttpResponse response;
    EXPECT_EQ(HttpRequest(server.Url("http", "/"), u"", response, options), kHttpSendFailed);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].clientClosedFirst);
}

// Bodies that break off, trickle or outgrow the cap fail instead of passing as complete.
TEST(HttpClient, BodyLimitsAndBrokenBodiesFail) {
    struct Case {
        const char* name;
        TestHttpReply reply;
        int result;
    };
    TestHttpReply announcedTooBig = MakeReply(200, std::string(1001, 'x'));
    TestHttpReply unannouncedTooBig{"HTTP/1.0 200 OK\r\n\r\n" + std::string(1001, 'x')};
    TestHttpReply exactlyAtCap{"HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'x')};
    TestHttpReply cutShort{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."};
    TestHttpReply trickling = MakeReply(200, std::string(900, 'x'));
    trickling.trickle = 100ms;
    const Case cases[] = {
        {"announced over the cap", announcedTooBig, kHttpSendFailed},
        {"received over the cap", unannouncedTooBig, kHttpSendFailed},
        {"at the cap", exactlyAtCap, kHttpOk},
        {"cut short", cutShort, kHttpSendFailed},
        {"trickling", trickling, kHttpSendFailed},
    };
    for (const auto& c : cases) {
        TestHttpServer server(TestHttpServer::Transport::kPlain,
                              [&](const TestHttpRequest&) { return c.reply; });
        HttpOptions options = ShortOptions();
        options.maxBodyBytes = 1000;
        options.lowSpeedBytesPerSecond = 100;
        options.lowSpeedSeconds = 1;
        HttpResponse response;
        EXPECT_EQ(HttpRequest(server.Url("http", "/"), u"", response, options), c.result) << c.name;
        EXPECT_EQ(response.body.size(), c.result == kHttpOk ? 1000u : 0u) << c.name;
    }
}

// Caps belong to the request: the default holds a list in memory and refuses more; a download
// streams to its sink under its own, larger cap, and a sink that cannot write ends the request.
TEST(HttpClient, PerRequestCapsAndStreamingToASink) {
    const std::string big(kDefaultMaxBodyBytes + 1, 'b');
    TestHttpServer server(TestHttpServer::Transport::kPlain, [&](const TestHttpRequest& r) {
        return TestHttpReply{"HTTP/1.0 200 OK\r\n\r\n" +
                             (r.target == "/small" ? std::string(1000, 's') : big)};
    });
    HttpResponse response;
    EXPECT_EQ(HttpRequest(server.Url("http", "/big"), u"", response, ShortOptions()), kHttpSendFailed);
    EXPECT_TRUE(response.body.empty());

    std::string file;
    HttpOptions download = ShortOptions();
    download.maxBodyBytes = kMaxDownloadBytes;
    download.bodySink = [&](const char* data, std::size_t size) {
        file.append(data, size);
        return true;
    };
    ASSERT_EQ(HttpRequest(server.Url("http", "/big"), u"", response, download), kHttpOk);
    EXPECT_EQ(file.size(), big.size());
    EXPECT_TRUE(response.body.empty());

    download.maxBodyBytes = 999;
    file.clear();
    EXPECT_EQ(HttpRequest(server.Url("http", "/small"), u"", response, download), kHttpSendFailed);
    EXPECT_LE(file.size(), 999u);

    download.maxBodyBytes = kMaxDownloadBytes;
    download.bodySink = [](const char*, std::size_t) { return false; };  // the disk is full
    EXPECT_EQ(HttpRequest(server.Url("http", "/small"), u"", response, download), kHttpSendFailed);
}

// The updater's client keeps its window alive while it waits: the server answers only after the
// client's pump has run during the request.
TEST(HttpClient, UpdaterPumpRunsWhileTheRequestWaits) {
    std::atomic<int> pumped{0};
    TestHttpServer server(TestHttpServer::Transport::kPlain, [&](const TestHttpRequest&) {
        const int before = pumped.load();
        for (int i = 0; i < 1000 && pumped.load() == before; ++i)
            std::this_thread::sleep_for(10ms);
        return MakeReply(pumped.load() > before ? 200 : 500, std::string(20000, 'u'));
    });
    HttpOptions options = UpdaterHttpOptions([&] { ++pumped; });
    EXPECT_EQ(options.agentName, "OmbrixUpdater");
    EXPECT_EQ(HttpOptions().agentName, "Ombrix");
    HttpResponse response;
    EXPECT_EQ(HttpRequest(server.Url("http", "/"), u"", response, options), kHttpOk);
    EXPECT_EQ(response.body.size(), 20000u);
}

}  // namespace
}  // namespace orvane
