// How the real TavelonOrvane ends while sound up runs, seen from outside: the podium PC drops (the
// lost-connection message is up; then the pad is killed, as a user or a crash would) and the X server
// dies. Nothing of the sound server's shared memory may stay in /dev/shm, and no process the pad
// started may outlive it. Each case has its own X server (Xvfb), a private PulseAudio daemon that
// moves samples in POSIX shared memory, the simulated classroom and a program folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcesses.h"
#include "sim/ClassroomHarness.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PulseDaemon.h"
#include "support/TempFolder.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::PulseDaemon;
using testing_support::TempFolder;

using testing_support::FileText;
using testsupport::Eventually;

// A running process (not ended, not waiting to be reaped).
bool Alive(pid_t pid) {
    const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The names of the PulseAudio segments in /dev/shm that `pid` has mapped.
std::set<std::string> MappedSegments(pid_t pid) {
    std::set<std::string> names;
    std::istringstream maps(FileText("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find("/dev/shm/pulse-shm-");
        if (at == std::string::npos)
            continue;
        std::string name = line.substr(at + 9);
        name = name.substr(0, name.find(' '));
        names.insert(name);
    }
    return names;
}

// The process that made a PulseAudio segment: its marker at the end of the segment (the marker word
// 0xbeefcafe, then the creator's pid, in the last 40 bytes). -1 when unreadable.
pid_t CreatorOf(const std::string& name) {
    std::ifstream in("/dev/shm/" + name, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 40)
        return -1;
    in.seekg(size - 40);
    std::uint32_t marker = 0;
    std::int32_t pid = -1;
    in.read(reinterpret_cast<char*>(&marker), sizeof marker);
    in.read(reinterpret_cast<char*>(&pid), sizeof pid);
    return in && marker == 0xbeefcafeu ? pid : -1;
}

// The segments of `names` that `pid` made itself (the others belong to the sound server).
std::set<std::string> MadeBy(pid_t pid, const std::set<std::string>& names) {
    std::set<std::string> own;
    for (const std::string& name : names)
        if (CreatorOf(name) == pid)
            own.insert(name);
    return own;
}

std::vector<std::string> LeftInDevShm(const std::set<std::string>& names) {
    std::vector<std::string> left;
    for (const std::string& name : names)
        if (fs::exists("/dev/shm/" + name))
            left.push_back(name);
    return left;
}

// Every live process below `root` (children, their children, ...).
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> found;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string stat = FileText(entry.path().string() + "/stat");
            const auto close = stat.rfind(')');
            char state = 0;
            int ppid = 0;
            if (close != std::string::npos &&
                std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
                state != 'Z') {
                found.push_back(std::stoi(name));
                parents.push_back(std::stoi(name));
            }
        }
    }
    return found;
}

class CleanEnd : public testing::Test {
  protected:
    void SetUp() override {
        // Processes the pad leaves behind come back to this process, which can then see and end them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_NO_FATAL_FAILURE(StartX());
        fs::create_directories(folder_ / "language");
        fs::copy_file(ORVANE_PROGRAM, folder_ / "TavelonOrvane");
        fs::copy_file(ORVANE_ENGLISH_PACK, folder_ / "language/Tavelon OrvaneEng.rcc");
        sim_ = std::make_unique<sim_test::SimProcess>(std::vector<std::string>{
            "-q", "--teacher-id", "teacher01", "--write-product-ini", folder_.path()});
        ASSERT_TRUE(sim_->ready()) << sim_->Stderr();
        ASSERT_TRUE(sound_.ready()) << sound_.Log();
    }

    void TearDown() override {
        if (pad_ > 0) {
            ::kill(pad_, SIGKILL);
            ::waitpid(pad_, nullptr, 0);
        }
        if (x_ > 0) {
            ::kill(x_, SIGKILL);
            ::waitpid(x_, nullptr, 0);
        }
        // Whatever still came back to this process (it would be reported by the test first).
        EndDescendants(500);
    }

    void StartX() {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        x_ = ::fork();
        if (x_ == 0) {
            ::close(fds[0]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (number.find('\n') == std::string::npos) {
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n == 1)
                number += c;
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    std::string Shell(const std::string& command) const {
        return testing_support::CommandOutput("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
    }

    // The pad on this test's display, finding sound through the private daemon. `bus`: the session
    // bus address to give it; empty gives none (and no runtime folder with one).
    void StartPad(const std::string& bus) {
        std::vector<std::string> env = {"DISPLAY=" + display_,
                                        "QT_QPA_PLATFORM=xcb",
                                        "XDG_CONFIG_HOME=" + (folder_ / "config"),
                                        "XDG_RUNTIME_DIR=" + runtime_.path(),
                                        "PULSE_SERVER=" + sound_.server(),
                                        "PULSE_CLIENTCONFIG=" + sound_.ClientConfig(),
                                        "NO_AT_BRIDGE=1",
                                        "GSETTINGS_BACKEND=memory"};
        if (!bus.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            const bool ours = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
                return v.compare(0, key.size(), key) == 0;
            });
            if (!ours && key != "DBUS_SESSION_BUS_ADDRESS=" && key != "WAYLAND_DISPLAY=")
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = folder_ / "TavelonOrvane";
        const std::string errPath = folder_ / "stderr";
        pad_ = ::fork();
        if (pad_ == 0) {
            if (::chdir(folder_.path().c_str()) != 0)
                ::_exit(126);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ASSERT_GT(pad_, 0);
    }

    bool PodiumGot(const std::string& text) const {
        const auto texts = sim_test::LoggedTexts(sim_->Log(), "podium", "recv");
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool PodiumGotSound() const {
        for (const QJsonObject& r : sim_->Log())
            if (r["event"].toString() == "sound")
                return true;
        return false;
    }

    // Logs in as teacher01 and waits until the podium PC has accepted the pad.
    void LogIn() {
        std::string dialog;
        ASSERT_TRUE(Eventually([&] {
            dialog = Shell("xdotool search --onlyvisible --pid " + std::to_string(pad_) +
                           " --name Orvane | head -n 1");
            return !dialog.empty();
        })) << FileText(folder_ / "stderr");
        dialog.erase(dialog.find_last_not_of('\n') + 1);
        // Keys typed before the dialog takes its focus are lost: type again until the podium PC answers.
        ASSERT_TRUE(Eventually(
            [&] {
                Shell("xdotool windowfocus --sync " + dialog + " key ctrl+a type --delay 40 teacher01");
                Shell("xdotool key Return");
                return Eventually([&] { return PodiumGot("[RC00023]1"); }, 10s);
            },
            60s))
            << FileText(folder_ / "stderr");
    }

    // A tap in the middle of a main-window button given by its design rectangle's centre. The main
    // window is the narrowest window of that title (the remote view fills the screen).
    void Tap(int designX, int designY) {
        int x = 0, y = 0, width = 0;
        ASSERT_TRUE(Eventually([&] {
            std::istringstream ids(Shell("xdotool search --onlyvisible --name '^Tavelon Orvane$'"));
            for (std::string id; std::getline(ids, id);) {
                std::istringstream geometry(Shell("xdotool getwindowgeometry --shell " + id));
                int gx = 0, gy = 0, gw = 0;
                for (std::string line; std::getline(geometry, line);) {
                    if (line.rfind("X=", 0) == 0)
                        gx = std::stoi(line.substr(2));
                    if (line.rfind("Y=", 0) == 0)
                        gy = std::stoi(line.substr(2));
                    if (line.rfind("WIDTH=", 0) == 0)
                        gw = std::stoi(line.substr(6));
                }
                if (gw > 0 && (width == 0 || gw < width)) {
                    x = gx;
                    y = gy;
                    width = gw;
                }
            }
            return width > 0;
        }));
        Shell("xdotool mousemove " + std::to_string(x + designX * width / 173) + " " +
              std::to_string(y + designY * width / 173) + " click 1");
    }

    void StartSoundUp() {
        ASSERT_NO_FATAL_FAILURE(Tap(96 + 28, 159 + 14));
        ASSERT_TRUE(Eventually([&] { return PodiumGot("[RC00011]start") && PodiumGotSound(); }))
            << FileText(folder_ / "stderr");
    }

    TempFolder folder_;
    TempFolder runtime_;
    PulseDaemon sound_{testing_support::NullSink{}, true};
    std::unique_ptr<sim_test::SimProcess> sim_;
    std::string display_;
    pid_t x_ = -1;
    pid_t pad_ = -1;
};

// The podium PC drops during sound up: by the time the lost-connection message is up, the sound
// stream and its context have ended and their segments are gone; a kill then leaves nothing either.
TEST_F(CleanEnd, DroppedPodiumLeavesNoSoundSegments) {
    ASSERT_NO_FATAL_FAILURE(StartPad("disabled:"));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(StartSoundUp());
    const std::set<std::string> mapped = MappedSegments(pad_);
    const std::set<std::string> segments = MadeBy(pad_, mapped);
    ASSERT_FALSE(segments.empty()) << "the pad's sound client made no POSIX shared memory: nothing to check";

    ::kill(sim_->pid(), SIGKILL);
    EXPECT_TRUE(Eventually([&] { return MappedSegments(pad_).empty() && LeftInDevShm(segments).empty(); }))
        << "still in /dev/shm while the message is up: " << LeftInDevShm(segments).size();
    EXPECT_TRUE(Alive(pad_)) << "the pad should still show the lost-connection message";

    ::kill(pad_, SIGKILL);
    ::waitpid(pad_, nullptr, 0);
    pad_ = -1;
    EXPECT_TRUE(LeftInDevShm(segments).empty());
}

// The X server dies while remote control, the on-screen keyboard (on a bus the pad started, as the
// session has none) and sound up run: the pad ends, and so does every process it started; its sound
// segments are gone.
TEST_F(CleanEnd, XServerDeathEndsEveryChildAndTheSoundStream) {
    ASSERT_NO_FATAL_FAILURE(StartPad(""));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(StartSoundUp());
    ASSERT_NO_FATAL_FAILURE(Tap(22 + 25, 51 + 32));  // remote control
    ASSERT_TRUE(Eventually([&] { return PodiumGot("[RC00004]"); })) << FileText(folder_ / "stderr");
    // onboard comes back to the pad as its child (started detached), beside the bus daemon.
    auto keyboardBelowThePad = [&] {
        int onboard = 0, bus = 0;
        for (pid_t pid : Descendants(pad_)) {
            const std::string line = FileText("/proc/" + std::to_string(pid) + "/cmdline");
            onboard += line.find("onboard") != std::string::npos;
            bus += line.find("dbus-daemon") != std::string::npos;
        }
        return onboard > 0 && bus > 0;
    };
    // The buttons ignore taps for a moment after a start: tap the keyboard again until it comes.
    ASSERT_TRUE(Eventually([&] {
        Tap(96 + 28, 54 + 14);
        return Eventually(keyboardBelowThePad, 4s);
    })) << "no onboard or bus daemon below the pad";
    const std::set<std::string> segments = MadeBy(pad_, MappedSegments(pad_));
    ASSERT_FALSE(segments.empty()) << "the pad's sound client made no POSIX shared memory: nothing to check";
    const std::vector<pid_t> started = Descendants(pad_);

    ::kill(x_, SIGKILL);
    ::waitpid(x_, nullptr, 0);
    x_ = -1;
    int status = 0;
    ASSERT_TRUE(Eventually([&] { return ::waitpid(pad_, &status, WNOHANG) == pad_; }))
        << "the pad outlived X";
    pad_ = -1;
    const std::string how = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    SCOPED_TRACE("the pad ended by " + how + ": " + FileText(folder_ / "stderr") +
                 FileText(folder_ / "OrvaneDump.dmp"));
    for (pid_t pid : started)
        EXPECT_FALSE(Alive(pid)) << "left behind: " << FileText("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_TRUE(LeftInDevShm(segments).empty());
}

}  // namespace
}  // namespace orvane
