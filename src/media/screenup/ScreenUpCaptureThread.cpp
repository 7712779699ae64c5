#include "media/screenup/ScreenUpCaptureThread.h"

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "media/screenup/ScreenUpEncoders.h"
#include "util/Checks.h"
#include "util/DebugLog.h"

namespace orvane {

ScreenUpCaptureThread::ScreenUpCaptureThread(const ScreenUpSettings& settings, ScreenSource& source,
                                             std::shared_ptr<ScreenUpChannel> channel,
                                             std::uint32_t firstNumber, ScreenUpPacing pacing,
                                             ScreenUpEvents events)
    : settings_(settings),
      source_(source),
      events_(std::move(events)),
      channel_(std::move(channel)),
      pacing_(pacing),
      counter_(firstNumber) {
    thread_ = std::thread([this] { Run(); });
}

ScreenUpCaptureThread::~ScreenUpCaptureThread() {
    Stop();
}

void ScreenUpCaptureThread::Stop() {
    ORVANE_CHECK(std::this_thread::get_id() == owner_);
    running_ = false;
    channel_->Stop();
    if (thread_.joinable())
        thread_.join();
}

void ScreenUpCaptureThread::Run() {
    ScreenSource& source = source_;
    // The size the settings were made for; pictures of another size wait for the owner's restart.
    const int width = source.Width(), height = source.Height();
    bool resized = false;
    ScreenUpFrameBuilder builder(settings_);
    std::optional<ScreenUpEncoders> encoders;
    if (pacing_.encodeWorkers > 0)
        encoders.emplace(settings_.quality, channel_, pacing_.encodeWorkers);
    // Frames handed over whose verdict has not come back, with the tiles each one listed.
    struct Awaiting {
        std::uint32_t number;
        std::vector<std::int32_t> tiles;
    };
    std::deque<Awaiting> awaiting;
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

        const ScreenSource::Change change = source.WaitForChange(pacing_.changeWaitMs);
        if (!running_)
            break;
        if (change == ScreenSource::Change::kUnchanged) {
            // Tiles owed to the podium PC go out again even when nothing is drawn (after the wait).
            if (!builder.anyUnsent())
                continue;
        } else if (change == ScreenSource::Change::kUnknown && idle) {
            sleep(builder.anyUnsent() ? pacing_.retryMs : pacing_.idlePollMs);
        }
        if (!running_)
            break;

        CapturedScreen screen;
        const ScreenSource::Result result = source.Capture(screen);
        captures_.fetch_add(1, std::memory_order_relaxed);
        if (result == ScreenSource::Result::kPermanent) {
            const ScreenSourceStatus status = source.Failure();
            DebugLog("screen up: the screen source failed: %s (%s)", ScreenSourceFailureName(status.failure),
                     status.detail.c_str());
            if (events_.failed)
                events_.failed();
            break;
        }
        if (result != ScreenSource::Result::kOk) {
            idle = true;
            sleep(pacing_.retryMs);
            continue;
        }
        if (screen.width != width || screen.height != height) {
            // The owner restarts screen up with the new size ("[RC00008]", a new thread).
            if (!resized && events_.resized)
                events_.resized(screen.width, screen.height);
            resized = true;
            sleep(pacing_.sizeChangedWaitMs);
            continue;
        }
        if (encoders) {
            std::unique_ptr<ScreenUpJob> job = encoders->Free();
            if (!job)
                break;
            const auto outcome = builder.Prepare(screen, counter, *job, screen.drawn);
            counter_.store(counter);
            idle = outcome != ScreenUpFrameBuilder::Outcome::kFrame;
            if (outcome == ScreenUpFrameBuilder::Outcome::kFrame)
                awaiting.push_back({job->number, job->listed});
            encoders->Give(std::move(job), outcome == ScreenUpFrameBuilder::Outcome::kFrame);
            continue;
        }
        ScreenUpFrame frame;
        const auto outcome = builder.Build(screen, counter, frame, screen.drawn);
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
