// The table row "Memory, 1080p remote control": the real pad remote (TavelonOrvane) against the
// simulated classroom (orvane-classroom) on an X display of 1920 x 1080 (the one in DISPLAY, else a
// private Xvfb), logged in, then in remote control while the podium PC's 1920 x 1080 desktop comes
// in frames of 120 x 120 tiles at up to 60 a second. Measured from outside: the pad's VmRSS from /proc,
// sampled every 100 ms for 5 s once 20 frames were acknowledged (the largest sample is the row), beside the
// same while connected before remote control, the anonymous, file and shared parts of the largest sample, and
// the pad's VmHWM at the end. ORVANE_MEMORY_PAD=<path of a TavelonOrvane> measures another build of the pad
// (its language folder beside it) the same way, for a before-and-after comparison.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::CommandOutput;
using testing_support::EndChild;
using testing_support::FileText;
using testing_support::SpawnChild;

long Count(const std::string& text, const std::string& what) {
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A field of /proc/<pid>/status in KiB.
long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

template <typename F>
bool WaitFor(F&& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A tap on a main-window button by its design position (the main window is the narrowest window
// of its title; the remote view has the same title and fills the screen).
void TapMainWindow(int designX, int designY) {
    std::istringstream ids(
        CommandOutput("xdotool search --onlyvisible --name '^Tavelon Orvane$' 2>/dev/null"));
    std::string id;
    int bestX = 0, bestY = 0, bestWidth = 0;
    while (ids >> id) {
        int x = 0, y = 0, width = 0;
        std::istringstream geometry(CommandOutput("xdotool getwindowgeometry --shell " + id));
        std::string line;
        while (std::getline(geometry, line)) {
            if (line.rfind("X=", 0) == 0)
                x = std::stoi(line.substr(2));
            else if (line.rfind("Y=", 0) == 0)
                y = std::stoi(line.substr(2));
            else if (line.rfind("WIDTH=", 0) == 0)
                width = std::stoi(line.substr(6));
        }
        if (width > 0 && (bestWidth == 0 || width < bestWidth)) {
            bestX = x;
            bestY = y;
            bestWidth = width;
        }
    }
    const int x = bestX + designX * bestWidth / 173, y = bestY + designY * bestWidth / 173;
    CommandOutput("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void BM_RemoteControlMemory(benchmark::State& state) {
    for (auto _ : state) {
        const fs::path root = fs::temp_directory_path() / ("orvane-memory-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "pad" / "language");
        fs::create_directories(root / "config");
        const fs::path padBin =
            std::getenv("ORVANE_MEMORY_PAD") ? std::getenv("ORVANE_MEMORY_PAD") : ORVANE_PAD_BIN;
        const fs::path bin = padBin.parent_path();
        fs::copy_file(padBin, root / "pad" / "TavelonOrvane");
        if (fs::is_directory(bin / "language"))
            for (const auto& entry : fs::directory_iterator(bin / "language"))
                fs::copy_file(entry.path(), root / "pad" / "language" / entry.path().filename());

        pid_t xvfb = -1;
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        if (display.empty()) {
            const fs::path displayFile = root / "display";
            xvfb = SpawnChild({"/bin/sh", "-c",
                               "exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>'" +
                                   displayFile.string() + "'"},
                              {}, (root / "xvfb.log").string());
            WaitFor([&] { return !FileText(displayFile.string()).empty(); }, 10s);
            display = ":" + std::to_string(std::atoi(FileText(displayFile.string()).c_str()));
            ::setenv("DISPLAY", display.c_str(), 1);
        }
        const std::vector<std::string> env = {"DISPLAY=" + display,
                                              "HOME=" + root.string(),
                                              "XDG_CONFIG_HOME=" + (root / "config").string(),
                                              "XDG_RUNTIME_DIR=" + root.string(),
                                              "QT_QPA_PLATFORM=xcb",
                                              "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                              "PATH=/usr/bin:/bin"};
        const fs::path log = root / "classroom.log", out = root / "classroom.out";
        pid_t classroom = SpawnChild(
            {ORVANE_CLASSROOM_BIN, "--ports-auto", "--write-product-ini", (root / "pad").string(), "--log",
             log.string(), "--monitor-size", "1920x1080", "--tile-size", "120x120", "--fps", "60"},
            env, out.string());
        pid_t pad = -1;
        auto fail = [&](const char* why) {
            state.SkipWithError(why);
            EndChild(pad);
            EndChild(classroom);
            EndChild(xvfb);
        };
        if (!WaitFor([&] { return FileText(out.string()).find("ready") != std::string::npos; }, 20s)) {
            fail("the simulated classroom was not ready");
            break;
        }
        pad = SpawnChild({"/bin/sh", "-c", "cd '" + (root / "pad").string() + "' && exec ./TavelonOrvane"},
                         env, (root / "pad.log").string());
        if (!WaitFor(
                [&] {
                    return !CommandOutput("xdotool search --onlyvisible --name '^Tavelon Orvane$'").empty();
                },
                20s)) {
            fail("no login window");
            break;
        }
        std::this_thread::sleep_for(500ms);  // the dialog's first paint and focus, as the demo waits
        CommandOutput("xdotool type --delay 60 teacher01 && xdotool key Return");
        if (!WaitFor([&] { return FileText(log.string()).find("\"text\":\"[RC00023]") != std::string::npos; },
                     30s)) {
            fail("no connection to the podium PC");
            break;
        }
        std::this_thread::sleep_for(1s);  // the main window up and idle
        const long connectedKiB = StatusKiB(pad, "VmRSS");
        const long connectedAnonKiB = StatusKiB(pad, "RssAnon"),
                   connectedSharedKiB = StatusKiB(pad, "RssShmem");

        TapMainWindow(47, 83);  // remote control
        if (!WaitFor([&] { return Count(FileText(log.string()), "\"text\":\"[RC00006]") >= 20; }, 30s)) {
            fail("fewer than 20 frames acknowledged");
            break;
        }
        long remoteKiB = 0, anonKiB = 0, fileKiB = 0, sharedKiB = 0;
        for (int i = 0; i < 50; ++i) {
            const long rss = StatusKiB(pad, "VmRSS");
            if (rss > remoteKiB) {
                remoteKiB = rss;
                anonKiB = StatusKiB(pad, "RssAnon");
                fileKiB = StatusKiB(pad, "RssFile");
                sharedKiB = StatusKiB(pad, "RssShmem");
            }
            std::this_thread::sleep_for(100ms);
        }
        const long frames = Count(FileText(log.string()), "\"text\":\"[RC00006]");
        const long peakKiB = StatusKiB(pad, "VmHWM");
        TapMainWindow(47, 83);
        WaitFor([&] { return FileText(log.string()).find("\"text\":\"[RC00005]") != std::string::npos; },
                10s);
        // The view closes (one window of the title is left) and the program idles.
        WaitFor(
            [&] {
                std::istringstream ids(
                    CommandOutput("xdotool search --onlyvisible --name '^Tavelon Orvane$'"));
                int windows = 0;
                for (std::string id; ids >> id;)
                    ++windows;
                return windows <= 1;
            },
            10s);
        std::this_thread::sleep_for(1s);
        const long afterKiB = StatusKiB(pad, "VmRSS");
        EndChild(pad);
        EndChild(classroom);
        EndChild(xvfb);
        fs::remove_all(root);

        state.SetLabel(
            "Memory, 1080p remote control|the real pad remote against the simulated classroom, "
            "largest VmRSS while frames arrive");
        state.counters["table_value"] = remoteKiB / 1024.0;
        state.counters["table_goal"] = 60;
        state.counters["connected_MB"] = connectedKiB / 1024.0;
        state.counters["remote_control_MB"] = remoteKiB / 1024.0;
        state.counters["peak_MB"] = peakKiB / 1024.0;
        state.counters["after_stop_MB"] = afterKiB / 1024.0;
        state.counters["anonymous_MB"] = anonKiB / 1024.0;
        state.counters["connected_anonymous_MB"] = connectedAnonKiB / 1024.0;
        state.counters["connected_shared_MB"] = connectedSharedKiB / 1024.0;
        state.counters["file_MB"] = fileKiB / 1024.0;
        state.counters["shared_MB"] = sharedKiB / 1024.0;
        state.counters["frames_acknowledged"] = static_cast<double>(frames);
    }
}
BENCHMARK(BM_RemoteControlMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvane
