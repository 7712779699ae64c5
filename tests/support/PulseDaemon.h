// A private PulseAudio daemon for one test: its own runtime folder, a null sink as the default
// playback device, idle exit off, anonymous access on its own socket. It never touches the user's own
// sound server (every client here names its socket), and it is ended by its PID (or by the kernel
// when the test process dies first).
//
// Tones are played into it by the server itself (PlaySine), or with the simple API from a thread of
// their own (TonePlayer) when a test needs another device or channel count, at real time, as a video on
// the pad would.
#pragma once

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

extern char** environ;

namespace orvane::testing_support {

struct NullSink {
    std::string name = "orvane_speakers";
    std::string format = "s16le";  // s16le, float32le, s32le
    int rate = 48000;
    int channels = 2;

    std::string ModuleArgs() const {
        return "sink_name=" + name + " format=" + format + " rate=" + std::to_string(rate) +
               " channels=" + std::to_string(channels);
    }
};

class PulseDaemon {
  public:
    // `sharedMemory`: samples travel in POSIX shared memory (segments in /dev/shm, as a desktop's
    // server does without memfd) instead of over the socket; for tests of what is left in /dev/shm.
    explicit PulseDaemon(const NullSink& sink = {}, bool sharedMemory = false) {
        socket_ = folder_ / "native";
        std::ofstream script(folder_ / "default.pa");
        script << "load-module module-null-sink " << sink.ModuleArgs() << "\n"
               << "set-default-sink " << sink.name << "\n"
               << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n";
        script.close();
        std::filesystem::create_directories(folder_ / "run");
        std::filesystem::create_directories(folder_ / "config");

        const std::vector<std::string> env = {"HOME=" + folder_.path(), "XDG_RUNTIME_DIR=" + folder_.path(),
                                              "PULSE_RUNTIME_PATH=" + (folder_ / "run"),
                                              "XDG_CONFIG_HOME=" + (folder_ / "config"),
                                              "PATH=/usr/bin:/bin"};
        const std::vector<std::string> args = {
            "/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--realtime=no", "--high-priority=no",
            // Samples over the socket, not shared memory: the client
            // library's memory pools and ring buffers are synchronised
            // in ways ThreadSanitizer cannot see.
            sharedMemory ? "--enable-memfd=no" : "--disable-shm=yes", "--disallow-module-loading=no", "-F",
            folder_ / "default.pa", "--log-target=file:" + (folder_ / "daemon.log")};
        // A client configuration that names POSIX shared memory too (PULSE_CLIENTCONFIG).
        std::ofstream client(folder_ / "client.conf");
        client << (sharedMemory ? "enable-shm = yes\nenable-memfd = no\n" : "enable-shm = no\n");
        pid_ = SpawnDaemon(args, env);
        // Ready when a client gets through.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(socket_) && Reachable()) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    ~PulseDaemon() { Kill(); }
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // The client configuration matching the daemon's transport, for PULSE_CLIENTCONFIG.
    std::string ClientConfig() const { return folder_ / "client.conf"; }
    // Stops (SIGSTOP) or continues (SIGCONT) the daemon: a sound server that hangs mid-stream.
    bool Freeze(bool frozen) const { return pid_ > 0 && ::kill(pid_, frozen ? SIGSTOP : SIGCONT) == 0; }
    std::string server() const { return "unix:" + socket_; }
    std::string Log() const { return ReadFileBytes(folder_ / "daemon.log"); }

    // The server goes away at once (SIGKILL), as a crashed sound server would.
    void Kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // pactl against this daemon; true on exit code 0, with what it printed in `output` when given.
    bool Pactl(const std::vector<std::string>& command, std::string* output = nullptr) const {
        std::vector<std::string> args = {"/usr/bin/pactl", "-s", server()};
        args.insert(args.end(), command.begin(), command.end());
        const pid_t pid =
            Spawn(args, {"HOME=" + folder_.path(), "PATH=/usr/bin:/bin"}, folder_ / "pactl.out");
        int status = 0;
        const bool ok =
            pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (output != nullptr)
            *output = ReadFileBytes(folder_ / "pactl.out");
        return ok;
    }
    // The new sink's module index, -1 on failure.
    int AddSink(const NullSink& sink) const {
        std::string index;
        return Pactl({"load-module", "module-null-sink", sink.ModuleArgs()}, &index)
                   ? std::atoi(index.c_str())
                   : -1;
    }
    bool RemoveModule(int index) const { return Pactl({"unload-module", std::to_string(index)}); }
    // A sine at half of full scale played by the server itself on the default sink (no client in this
    // process); the module's index, -1 on failure.
    int PlaySine(int hz) const {
        std::string index;
        return Pactl({"load-module", "module-sine", "frequency=" + std::to_string(hz)}, &index)
                   ? std::atoi(index.c_str())
                   : -1;
    }
    bool SetDefaultSink(const std::string& name) const { return Pactl({"set-default-sink", name}); }

  private:
    bool Reachable() const {
        pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
        int error = 0;
        pa_simple* s = pa_simple_new(server().c_str(), "probe", PA_STREAM_PLAYBACK, nullptr, "probe", &spec,
                                     nullptr, nullptr, &error);
        if (s == nullptr)
            return false;
        pa_simple_free(s);
        return true;
    }

    // The daemon dies with the process that started it, even when that one is killed (a test that
    // times out must not leave a sound server behind).
    static pid_t SpawnDaemon(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        return SpawnChild(args, env);
    }

    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& output = {}) {
        std::vector<char*> argv = CStringList(args), envp = CStringList(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!output.empty())
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    TempFolder folder_;
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Plays a sine tone (the same on every channel, float samples) into a sink of `server` from a thread
// of its own until destroyed or Stop(). `device` empty: the default sink.
class TonePlayer {
  public:
    TonePlayer(const std::string& server, double hz, double amplitude, const std::string& device = {},
               int channels = 2)
        : stop_(false) {
        thread_ = std::thread([=, this] { Play(server, hz, amplitude, device, channels); });
    }
    ~TonePlayer() { Stop(); }
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool failed() const { return failed_; }
    long framesPlayed() const { return frames_; }

  private:
    void Play(const std::string& server, double hz, double amplitude, const std::string& device,
              int channels) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, static_cast<std::uint8_t>(channels)};
        // A short buffer, so the tone starts and stops within a few tens of milliseconds.
        pa_buffer_attr attr{static_cast<std::uint32_t>(-1), 48000 * 4 * 2 * 30 / 1000,
                            static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(-1)};
        int error = 0;
        pa_simple* s =
            pa_simple_new(server.c_str(), "tone", PA_STREAM_PLAYBACK,
                          device.empty() ? nullptr : device.c_str(), "tone", &spec, nullptr, &attr, &error);
        if (s == nullptr) {
            failed_ = true;
            return;
        }
        std::vector<float> chunk(480 * channels);  // 10 ms
        long n = 0;
        while (!stop_) {
            for (int f = 0; f < 480; ++f, ++n) {
                const float v =
                    static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * n / 48000.0));
                for (int c = 0; c < channels; ++c)
                    chunk[f * channels + c] = v;
            }
            if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
                failed_ = true;
                break;
            }
            frames_ += 480;
        }
        pa_simple_free(s);
    }

    std::atomic<bool> stop_;
    std::atomic<bool> failed_{false};
    std::atomic<long> frames_{0};
    std::thread thread_;
};

}  // namespace orvane::testing_support
