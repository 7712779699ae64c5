#include "support/PortalSession.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace orvane::testing_support {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);  // five daemons on a loaded machine
const char* const kBackendName = "org.freedesktop.impl.portal.desktop.orvane";

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

PortalSession::PortalSession(std::vector<std::string> backendArgs) {
    const std::string out = folder_ / "backend.out";
    std::vector<std::string> all = {ORVANE_SCREENCAST_BIN, "--daemons", folder_ / "desktop", "--log",
                                    folder_ / "backend.log"};
    all.insert(all.end(), backendArgs.begin(), backendArgs.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "backend.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ < 0) {
        state_ = State::kFailed;
        reason_ = "cannot start " + all[0];
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (state_ == State::kStarting) {
        const std::string line = FirstLine(ReadFileBytes(out));
        int status = 0;
        if (line.rfind("orvane-screencast ready:", 0) == 0) {
            state_ = State::kReady;
        } else if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            const bool skip = WIFEXITED(status) && WEXITSTATUS(status) == 3;
            state_ = skip ? State::kUnavailable : State::kFailed;
            reason_ = skip ? FirstLine(ReadFileBytes(out))
                           : "orvane-screencast ended: " + ReadFileBytes(folder_ / "backend.err");
        } else if (std::chrono::steady_clock::now() > deadline) {
            state_ = State::kFailed;
            reason_ = "orvane-screencast was not ready within 60 s";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (state_ != State::kReady)
        return;
    std::ifstream env(folder_ / "desktop/env");
    for (std::string line; std::getline(env, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            environment_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

PortalSession::~PortalSession() {
    Stop();
}

void PortalSession::Stop() {
    if (pid_ <= 0)
        return;
    const int status = EndChild(pid_, std::chrono::seconds(10));
    // A clean end is part of the backend's job (and where the sanitizers report).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "orvane-screencast did not end cleanly: " << ReadFileBytes(folder_ / "backend.err");
}

std::string PortalSession::Get(const std::string& key) const {
    for (const auto& [k, v] : environment_)
        if (k == key)
            return v;
    return {};
}

void PortalSession::ExportToThisProcess() const {
    for (const auto& [k, v] : environment_)
        ::setenv(k.c_str(), v.c_str(), 1);
}

std::string PortalSession::Log() const {
    return ReadFileBytes(folder_ / "backend.log");
}

std::string PortalSession::DaemonLog(const std::string& name) const {
    return ReadFileBytes(folder_ / ("desktop/logs/" + name + ".log"));
}

bool PortalSession::WaitForLog(const std::string& needle, std::chrono::milliseconds limit) const {
    return testsupport::Eventually([&] { return Log().find(needle) != std::string::npos; }, limit);
}

QVariantList PortalSession::Control(const std::string& method, const QVariantList& args) const {
    const QString name = QStringLiteral("orvane-portal-control");
    QDBusMessage reply;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress()), name);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kBackendName), QStringLiteral("/org/orvane/ScreenCastControl"),
            QStringLiteral("org.orvane.ScreenCastControl"), QString::fromStdString(method));
        call.setArguments(args);
        reply = bus.call(call, QDBus::Block, 5000);
    }
    QDBusConnection::disconnectFromBus(name);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method << ": " << reply.errorMessage().toStdString();
    return reply.arguments();
}

}  // namespace orvane::testing_support
