#include "media/screenup/ScreenUpCaptureThread.h"

#include <chrono>
#include <deque>
#include <vector>

#include "util/DebugLog.h"

namespace orvane {

ScreenUpCaptureThread::ScreenUpCaptureThread(const ScreenUpSettings& settings, std::string display,
                                             std::shared_ptr<ScreenUpChannel> channel,
                                             std::uint32_t firstNumber, ScreenUpPacing pacing)
    : settings_(settings),
      display_(std::move(display)),
      channel_(std::move(channel)),
      pacing_(pacing),
      counter_(firstNumber) {
    thread_ = std::thread([this] { Run(); });
}

ScreenUpCaptureThread::~ScreenUpCaptureThread() {
    Stop();
}

void ScreenUpCaptureThread::Stop() {
    running_ = false;
    channel_->Stop();
    if (thread_.joinable())
        thread_.join();
}

void ScreenUpCaptureThread::Run() {
    std::string error;
    const std::unique_ptr<ScreenCapture> capture = MakeScreenCapture(display_, &error);
    if (!capture) {
        DebugLog("screen up: %s", error.c_str());
        return;
    }
    ScreenUpFrameBuilder builder(settings_);
    // Frames handed over whose verdict has not come back, with the tiles each one listed.
    struct Awaiting {
        std::uint32_t number;
        std::vector<std::int32_t> tiles;
    };
    std::deque<Awaiting> awaiting;
    std::vector<ScreenRect> drawn;  // where the screen was drawn, as the capturer knows it
    std::uint32_t counter = counter_.load();
    const auto sleep = [&](int ms) {
        // In slices, so a stop is noticed quickly.
        for (int left = ms; left > 0 && running_; left -= 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
    };

    bool idle = false;  // the last capture listed nothing
    bool held = false;  // the last frame with a verdict was dropped: the podium PC is behind
    while (running_) {
        for (const ScreenUpChannel::Verdict& verdict : channel_->TakeVerdicts()) {
            held = !verdict.sent;
            for (auto it = awaiting.begin(); it != awaiting.end(); ++it)
                if (it->number == verdict.number) {
                    if (!verdict.sent)
                        builder.Resend(it->tiles);
                    awaiting.erase(it);
                    break;
                }
        }
        // While flow control holds frames back, frames are built at the retry pace, not as fast as
        // the screen changes: they would only be dropped.
        if (held)
            sleep(pacing_.retryMs);

        const ScreenCapture::Change change = capture->WaitForChange(pacing_.changeWaitMs);
        if (!running_)
            break;
        if (change == ScreenCapture::Change::kUnchanged) {
            // Tiles owed to the podium PC go out again even when nothing is drawn (after the wait).
            if (!builder.anyUnsent())
                continue;
        } else if (change == ScreenCapture::Change::kUnknown && idle) {
            sleep(builder.anyUnsent() ? pacing_.retryMs : pacing_.idlePollMs);
        }
        if (!running_)
            break;

        CapturedScreen screen;
        const ScreenCapture::Result result = capture->Capture(screen);
        captures_.fetch_add(1, std::memory_order_relaxed);
        if (result == ScreenCapture::Result::kSizeChanged) {
            // The window restarts screen up with the new size after its relayout.
            sleep(pacing_.sizeChangedWaitMs);
            continue;
        }
        if (result != ScreenCapture::Result::kOk) {
            idle = true;
            continue;
        }
        ScreenUpFrame frame;
        const bool known = capture->Changed(drawn);
        const auto outcome = builder.Build(screen, counter, frame, known ? &drawn : nullptr);
        counter_.store(counter);
        idle = outcome != ScreenUpFrameBuilder::Outcome::kFrame;
        if (outcome == ScreenUpFrameBuilder::Outcome::kFailed)
            DebugLog("screen up: the JPEG or deflate step failed; the tiles go with the next frame");
        if (outcome != ScreenUpFrameBuilder::Outcome::kFrame)
            continue;
        awaiting.push_back({frame.number, {builder.listed().begin(), builder.listed().end()}});
        if (!channel_->Push(std::move(frame)))
            break;
    }
}

}  // namespace orvane
