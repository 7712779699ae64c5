// Input latency measured from outside the pad remote: the real program in remote control against
// the simulated classroom on an X server of its own (Xvfb), key presses and releases made with XTest,
// each timed from the XTest call until the simulated podium PC takes in its key record (the
// classroom logs the system-wide monotonic time of each input packet as "received_us"). Beside it,
// in the same run and for the same events, a bare Xlib client of ours receives them as XInput2 raw
// events on the root window: the time the X server alone needs to hand an event to a client.
//
// Row: the pad's p99 over the bare client's p99 (goal 1.3). Both series are printed as p50, p90, p99
// in milliseconds, with the machine's load. The key is Shift, which types nothing at the podium PC;
// the classroom's desktop keeps moving all the same, so frames come and are painted (up to 20 a
// second) while the keys travel. Events come 20-40 ms apart at random. The bench itself stays off
// the processor while an event travels: it waits for the bare client's arrival, sleeps 10 ms, and
// then reads only what the classroom's log gained.
//
// Where the pad's tail goes on a virtual machine: an event wakes four threads on its way (Qt's X
// reader, the GUI thread, the control thread, the classroom), the bare client's wakes one, and a
// runnable thread on an idle virtual processor now and then waits milliseconds for it to be run
// (`perf sched timehist` shows scheduling delays of 1-5 ms beside an idle processor).
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing_support::EndChild;
using testing_support::FileText;
using testing_support::SpawnChild;

constexpr int kEvents = 400;

long long MonotonicMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const std::string& o) { return o.rfind(name + "=", 0) == 0; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::size_t CountOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Polls `done` every 20 ms for at most `limit`.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Our own Xvfb; its display number comes back on a pipe (-displayfd).
struct OwnXvfb {
    pid_t pid = -1;
    std::string name;

    bool Start() {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char text[32] = {};
        const ssize_t n = ::read(fds[0], text, sizeof text - 1);
        ::close(fds[0]);
        if (n <= 0)
            return false;
        name = ":" + std::to_string(std::atoi(text));
        return WaitFor(
            [&] {
                Display* probe = XOpenDisplay(name.c_str());
                if (probe != nullptr)
                    XCloseDisplay(probe);
                return probe != nullptr;
            },
            std::chrono::seconds(10));
    }
    ~OwnXvfb() { EndChild(pid); }
};

// Receives every key press and release on the display as XInput2 raw events and notes when each
// arrived. Its own connection and thread; nothing else.
class BareClient {
  public:
    bool Start(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr)
            return false;
        int event = 0, error = 0, major = 2, minor = 0;
        if (!XQueryExtension(dpy_, "XInputExtension", &opcode_, &event, &error) ||
            XIQueryVersion(dpy_, &major, &minor) != Success)
            return false;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISelectEvents(dpy_, DefaultRootWindow(dpy_), &mask, 1);
        XSync(dpy_, False);
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    // The arrival time of the next event after `count` events, waiting at most one second.
    std::optional<long long> Arrival(std::size_t index) {
        std::unique_lock lock(lock_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return times_.size() > index; }))
            return std::nullopt;
        return times_[index];
    }
    std::size_t Count() {
        std::lock_guard guard(lock_);
        return times_.size();
    }
    void Stop() {
        if (!thread_.joinable())
            return;
        stop_ = true;
        // A client message to the root window wakes the reader's XNextEvent.
        Display* other = XOpenDisplay(DisplayString(dpy_));
        if (other != nullptr) {
            XTestFakeKeyEvent(other, XKeysymToKeycode(other, XK_Shift_L), False, 0);
            XFlush(other);
            XCloseDisplay(other);
        }
        thread_.join();
        XCloseDisplay(dpy_);
    }
    ~BareClient() { Stop(); }

  private:
    void Run() {
        while (!stop_) {
            XEvent e;
            XNextEvent(dpy_, &e);
            const long long now = MonotonicMicros();
            if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_)
                continue;
            if (e.xcookie.evtype != XI_RawKeyPress && e.xcookie.evtype != XI_RawKeyRelease)
                continue;
            std::lock_guard guard(lock_);
            times_.push_back(now);
            arrived_.notify_all();
        }
    }

    Display* dpy_ = nullptr;
    int opcode_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<long long> times_;  // guarded by lock_
};

// The "received_us" of the key records the classroom's log gained since the last call, in order.
// Only the new bytes are read: the whole log grows by a frame record 20 times a second, and parsing
// all of it while an event is on its way would take a core from the programs being measured.
class KeyReceipts {
  public:
    explicit KeyReceipts(fs::path log) : log_(std::move(log)) {}

    std::vector<long long> Next() {
        std::vector<long long> times;
        std::ifstream in(log_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += chunk.size();
        partial_ += chunk;
        const std::string field = "\"received_us\":";
        std::size_t start = 0;
        for (std::size_t end = partial_.find('\n'); end != std::string::npos;
             start = end + 1, end = partial_.find('\n', start)) {
            const std::string_view line(partial_.data() + start, end - start);
            if (line.find("\"event\":\"key\"") == std::string_view::npos)
                continue;
            const std::size_t at = line.find(field);
            if (at != std::string_view::npos)
                times.push_back(std::atoll(partial_.c_str() + start + at + field.size()));
        }
        partial_.erase(0, start);
        return times;
    }

  private:
    fs::path log_;
    std::size_t offset_ = 0;
    std::string partial_;  // a line not yet ended
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

double LoadAverage() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

// The classroom, the pad and the display, started in order and ended in reverse by their PIDs.
class Classroom {
  public:
    ~Classroom() {
        if (const char* keep = std::getenv("ORVANE_INPUT_BENCH_DUMP")) {
            fs::copy_file(folder_ / "pad.err", std::string(keep) + ".pad",
                          fs::copy_options::overwrite_existing);
            fs::copy_file(log_, std::string(keep) + ".log", fs::copy_options::overwrite_existing);
        }
        EndChild(pad_);
        EndChild(sim_);
        if (!folder_.empty()) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }

    // Brings the pad into remote control. An empty text when it is; otherwise what failed.
    std::string Start(const std::string& display) {
        char folder[] = "/tmp/orvane-input-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return "no temporary folder";
        folder_ = folder;
        fs::create_directories(folder_ / "pad" / "language");
        fs::create_directories(folder_ / "config");
        const fs::path bin = fs::path(ORVANE_PAD_BIN).parent_path();
        fs::copy_file(ORVANE_PAD_BIN, folder_ / "pad" / "TavelonOrvane");
        std::error_code ignored;
        fs::copy(bin / "language", folder_ / "pad" / "language", ignored);
        log_ = folder_ / "classroom.log";
        const auto env = Environment({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                      "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                      "DBUS_SESSION_BUS_ADDRESS=disabled:"});
        sim_ = SpawnChild({ORVANE_CLASSROOM_BIN, "--ports-auto", "--write-product-ini",
                           (folder_ / "pad").string(), "--log", log_.string()},
                          env, (folder_ / "classroom.out").string());
        if (!WaitFor(
                [&] {
                    return FileText((folder_ / "classroom.out").string()).find("ready") != std::string::npos;
                },
                std::chrono::seconds(20)))
            return "the classroom was not ready";
        const std::string pad = (folder_ / "pad" / "TavelonOrvane").string();
        pad_ = SpawnChild({pad}, env, (folder_ / "pad.err").string());
        ::setenv("DISPLAY", display.c_str(), 1);
        if (!Shell(
                "for i in $(seq 200); do xdotool search --onlyvisible --name '^Tavelon Orvane$' >/dev/null "
                "2>&1 && break; sleep 0.1; done; sleep 0.5; xdotool type --delay 60 teacher01; "
                "xdotool key Return"))
            return "the login window did not come";
        if (!WaitLog("\"text\":\"[RC00023]", 1, std::chrono::seconds(30)))
            return "no connection to the podium PC";
        // The remote-control button of the main window (the narrowest window of its title).
        if (!Shell("best=; bw=0; for id in $(xdotool search --onlyvisible --name '^Tavelon Orvane$'); do "
                   "eval \"$(xdotool getwindowgeometry --shell $id)\"; "
                   "if [ $bw -eq 0 ] || [ $WIDTH -lt $bw ]; then best=\"$X $Y $WIDTH\"; bw=$WIDTH; fi; done; "
                   "set -- $best; xdotool mousemove $(($1 + 47 * $3 / 173)) $(($2 + 83 * $3 / 173)) click 1"))
            return "no main window to tap";
        if (!WaitLog("\"text\":\"[RC00004]", 1, std::chrono::seconds(20)))
            return "remote control did not start";
        if (!WaitLog("\"text\":\"[RC00006]", 1, std::chrono::seconds(20)))
            return "no frame acknowledged";
        return {};
    }

    std::string Log() const { return FileText(log_.string()); }
    const fs::path& LogPath() const { return log_; }

  private:
    static bool Shell(const std::string& script) {
        const std::string command = "bash -c '" + Quote(script) + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    static std::string Quote(const std::string& text) {
        std::string quoted;
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }
    bool WaitLog(const std::string& needle, std::size_t count, std::chrono::milliseconds limit) const {
        return WaitFor([&] { return CountOf(Log(), needle) >= count; }, limit);
    }

    fs::path folder_, log_;
    pid_t sim_ = -1, pad_ = -1;
};

void BM_InputFromOutside(benchmark::State& state) {
    OwnXvfb display;
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        EndChild(display.pid);
        started = display.Start();
    }
    if (!started) {
        state.SkipWithError(("Xvfb did not start or answer on " + display.name).c_str());
        return;
    }
    Classroom classroom;
    if (const std::string failed = classroom.Start(display.name); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    BareClient bare;
    Display* inject = XOpenDisplay(display.name.c_str());
    if (inject == nullptr || !bare.Start(display.name)) {
        state.SkipWithError("no X connection for the events");
        return;
    }
    const KeyCode shift = XKeysymToKeycode(inject, XK_Shift_L);

    // Until the view has the focus, a key does not reach the podium PC: press and release until
    // one does.
    KeyReceipts receipts(classroom.LogPath());
    bool focused = false;
    for (int attempt = 0; attempt < 50 && !focused; ++attempt) {
        XTestFakeKeyEvent(inject, shift, True, 0);
        XTestFakeKeyEvent(inject, shift, False, 0);
        XFlush(inject);
        std::size_t seen = 0;
        focused =
            WaitFor([&] { return (seen += receipts.Next().size()) >= 2; }, std::chrono::milliseconds(200));
    }
    if (!focused) {
        state.SkipWithError("the view never took a key");
        return;
    }
    // Presses of the attempts before the focus came may still be on their way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    receipts.Next();

    std::vector<double> pad, reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(10, 30);  // after the 10 ms before the log is read
    for (auto _ : state) {
        std::size_t bareSeen = bare.Count();
        for (int i = 0; i < kEvents; ++i) {
            const long long sent = MonotonicMicros();
            XTestFakeKeyEvent(inject, shift, i % 2 == 0, 0);
            XFlush(inject);
            const auto arrived = bare.Arrival(bareSeen);
            // The log is read once the event has had time to arrive: its time is the one the
            // classroom wrote, whenever the log is read.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::vector<long long> got;
            const bool received = WaitFor(
                [&] {
                    const std::vector<long long> more = receipts.Next();
                    got.insert(got.end(), more.begin(), more.end());
                    return !got.empty();
                },
                std::chrono::seconds(2));
            if (!arrived || !received || got.size() != 1) {
                state.SkipWithError("an event did not arrive, or arrived twice");
                break;
            }
            if (const char* dump = std::getenv("ORVANE_INPUT_BENCH_DUMP")) {
                if (std::FILE* f = std::fopen(dump, "a")) {
                    std::fprintf(f, "%lld %lld %lld\n", sent, *arrived, got[0]);
                    std::fclose(f);
                }
            }
            reference.push_back((*arrived - sent) / 1000.0);
            pad.push_back((got[0] - sent) / 1000.0);
            bareSeen = bare.Count();
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
    }
    XCloseDisplay(inject);
    bare.Stop();
    if (pad.empty())
        return;
    const double padP99 = Percentile(pad, 0.99), bareP99 = Percentile(reference, 0.99);
    state.counters["pad_p50_ms"] = Percentile(pad, 0.50);
    state.counters["pad_p90_ms"] = Percentile(pad, 0.90);
    state.counters["pad_p99_ms"] = padP99;
    state.counters["bare_p50_ms"] = Percentile(reference, 0.50);
    state.counters["bare_p90_ms"] = Percentile(reference, 0.90);
    state.counters["bare_p99_ms"] = bareP99;
    state.counters["events"] = static_cast<double>(pad.size());
    state.counters["load1"] = LoadAverage();
    state.counters["table_value"] = bareP99 > 0 ? padP99 / bareP99 : 0;
    state.counters["table_goal"] = 1.3;
    state.SetLabel(
        "Input, key to the podium PC's receipt, p99 from outside|a bare Xlib client receiving the same XTest "
        "event");
}
BENCHMARK(BM_InputFromOutside)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvane
