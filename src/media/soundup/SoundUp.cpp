#include "media/soundup/SoundUp.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "protocol/MessageCatalogue.h"
#include "protocol/Packet.h"
#include "protocol/Session.h"
#include "settings/Language.h"
#include "util/Checks.h"
#include "util/DebugLog.h"

namespace orvane {
namespace {

// The podium PC is told no rate: it plays one sixth of 48 000. A device mixing at another rate
// (44 100 Hz, 96 000 Hz) is recorded at 48 000 by the server's converter, so the podium PC still gets
// 8 000 samples per second and the sound keeps its pitch.
constexpr int kCaptureRate = 48000;

// Texts for the teacher: sound up could not start (no sound server to record from), or stopped later.
constexpr int kStrCannotStart = 2750;
constexpr int kStrStopped = 2751;

// Sound-up objects alive now. A program that leaves without destroying them (its display gone, or
// exit() from deep inside the event loop) still ends their capture, so the sound server's stream and
// shared memory are given back on that way out too.
std::mutex g_liveLock;
std::vector<CSoundUp*> g_live;  // guarded by g_liveLock

}  // namespace

void ShutdownEverySoundUp() {
    std::vector<CSoundUp*> live;
    {
        std::lock_guard lock(g_liveLock);
        live = g_live;
    }
    for (CSoundUp* soundUp : live)
        soundUp->Shutdown();
}

CSoundUp::CSoundUp(CSession* session, FailureHandler onFailure, SoundUpSettings settings)
    : session_(session), onFailure_(std::move(onFailure)), settings_(std::move(settings)) {
    settings_.capture.rate = kCaptureRate;
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(ShutdownEverySoundUp); });
    std::lock_guard lock(g_liveLock);
    g_live.push_back(this);
}

CSoundUp::~CSoundUp() {
    ORVANE_CHECK_OWNER(owner_);
    {
        std::lock_guard lock(g_liveLock);
        std::erase(g_live, this);
    }
    Shutdown();
}

void CSoundUp::Send(bool start) {
    if (session_ != nullptr)
        session_->SendText(msg::SoundUpSwitch(start));
}

bool CSoundUp::Start() {
    ORVANE_CHECK_OWNER(owner_);
    if (running_.load())
        return true;
    Join();
    running_ = true;
    packetsSent_ = 0;
    Send(true);
    const int generation = ++generation_;
    try {
        thread_ = std::thread([this, generation] { Capture(generation); });
    } catch (const std::system_error&) {
        running_ = false;
        Send(false);
        return false;
    }
    return true;
}

void CSoundUp::Stop() {
    ORVANE_CHECK_OWNER(owner_);
    if (!ClearRunning())
        return;
    Send(false);
    Join();
}

void CSoundUp::Shutdown() {
    ORVANE_CHECK_OWNER(owner_);
    ClearRunning();
    Join();
}

bool CSoundUp::ClearRunning() {
    const bool was = running_.exchange(false);
    std::lock_guard lock(captureLock_);
    if (capture_ != nullptr)
        capture_->Wake();
    return was;
}

void CSoundUp::Join() {
    if (thread_.joinable())
        thread_.join();
}

void CSoundUp::OnCaptureFailed(int generation, bool wasRecording, const QString& reason) {
    ORVANE_CHECK_OWNER(owner_);
    // A failure of an earlier run (stopped meanwhile) is old news.
    if (generation != generation_ || !running_.exchange(false))
        return;
    Join();
    DebugLog("sound up stopped: %s", reason.toUtf8().constData());
    Send(false);
    if (onFailure_)
        onFailure_(Str(wasRecording ? kStrStopped : kStrCannotStart));
}

// The capture thread: records until the running flag is cleared or the capture fails.
void CSoundUp::Capture(int generation) {
    AudioCaptureOptions options = settings_.capture;
    options.cancelled = [](void* flag) { return !static_cast<std::atomic<bool>*>(flag)->load(); };
    options.cancelContext = &running_;
    std::string error;
    std::unique_ptr<AudioCapture> capture = MakeAudioCapture(options, &error);
    const bool opened = capture != nullptr;
    if (opened) {
        {
            std::lock_guard lock(captureLock_);
            capture_ = capture.get();
        }
        SoundStream stream(settings_.timings);
        std::vector<SoundStream::Block> blocks;
        AudioBlock block;
        SoundStream::Clock::time_point lastHeard = SoundStream::Clock::now();
        // Until the server says otherwise the device is taken as idle: the earliest silence rule.
        bool deviceIdle = true;
        while (running_.load()) {
            // Wait for sound until the next block of silence would be due (and never past the stall
            // limit), rounded up so the silence rule holds when the wait ends.
            const auto due = std::max(stream.NextSilence(deviceIdle), SoundStream::Clock::now());
            const auto untilDue =
                std::chrono::ceil<std::chrono::milliseconds>(due - SoundStream::Clock::now());
            const int waitMs = static_cast<int>(std::clamp<long long>(
                untilDue.count(), 1, std::min(settings_.maxWaitMs, settings_.stallLimitMs)));
            const AudioCapture::Result result = capture->Read(block, waitMs, &error);
            if (result == AudioCapture::Result::kFailed)
                break;
            // Nothing within the wait from a running device is not idleness: the next wait follows the
            // same rule Idle() below is told, or a due time already past would make it 1 ms waits.
            deviceIdle = result == AudioCapture::Result::kIdle;
            const SoundStream::Clock::time_point now = SoundStream::Clock::now();
            if (result != AudioCapture::Result::kNothing) {
                lastHeard = now;
            } else if (now - lastHeard > std::chrono::milliseconds(settings_.stallLimitMs)) {
                error = "the sound server sent nothing for " + std::to_string(settings_.stallLimitMs) + " ms";
                break;
            }
            if (result == AudioCapture::Result::kData)
                stream.Push(block, now, blocks);
            else
                stream.Idle(now, result == AudioCapture::Result::kIdle, blocks);
            for (SoundStream::Block& samples : blocks) {
                if (session_ != nullptr)
                    session_->PostPacket(std::make_unique<CPacket>(static_cast<std::int32_t>(samples.size()),
                                                                   samples.data(), samples.size()));
                ++packetsSent_;
            }
            blocks.clear();
        }
        {
            std::lock_guard lock(captureLock_);
            capture_ = nullptr;
        }
        capture.reset();
    }
    if (!running_.load())
        return;  // stopped by the teacher or the program's exit
    const QString reason = QString::fromStdString(error);
    QMetaObject::invokeMethod(
        this, [this, generation, opened, reason] { OnCaptureFailed(generation, opened, reason); },
        Qt::QueuedConnection);
}

}  // namespace orvane
