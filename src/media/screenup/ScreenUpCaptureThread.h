// ScreenUpCaptureThread: the screen-up capture loop on a plain thread of its own. It is lent an opened
// screen source, makes the frame builder, then captures whenever the screen changed, prepares a frame
// when tiles are listed and hands it to the encoding workers (ScreenUpEncoders), which push it through
// the channel to the GUI thread; the next capture and compare run while they encode. An unchanged screen
// costs no capture: the loop sleeps until the source reports a change (or, where it cannot, polls slowly).
// When the pictures change size, or the source fails for good, the loop tells its owner once (events,
// called on the capture thread) and captures no more: the owner restarts or stops screen up.
//
// Ownership: made and ended by CScreenUp on the GUI thread; the destructor stops and joins (the loop
// notices within one change wait, pacing.changeWaitMs). The source stays the owner's; the thread uses
// it from its start until it has been joined. The frame counter belongs to the thread while it runs;
// read it after the thread has ended to continue the numbering.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media/screenup/ScreenUpChannel.h"
#include "media/screenup/ScreenUpFrameBuilder.h"

namespace orvane {

// Every wait of the loop, in milliseconds. They bound the stop delay and the idle cost; a change on
// the screen is captured as soon as X reports it, whatever they are.
struct ScreenUpPacing {
    int changeWaitMs = 100;      // longest sleep for a change; also the pause before owed tiles go again
    int idlePollMs = 100;        // without change reports: the pause after a capture that sent nothing
    int retryMs = 100;           // owed tiles without change reports, or frames held back: the pause
    int sizeChangedWaitMs = 50;  // the screen changed size: the pause while the window restarts us
    // Threads that encode frames beside the capture thread; 0: the capture thread encodes each frame
    // itself before the next capture (the serial path).
    int encodeWorkers = 2;
};

// What the loop tells its owner, each at most once per thread, on the capture thread. The owner
// queues them to its own thread; they must not wait for it.
struct ScreenUpEvents {
    std::function<void(int width, int height)> resized;  // the pictures now have this size
    std::function<void()> failed;                        // the source failed for good (see Failure())
};

class ScreenUpCaptureThread {
  public:
    ScreenUpCaptureThread(const ScreenUpSettings& settings, ScreenSource& source,
                          std::shared_ptr<ScreenUpChannel> channel, std::uint32_t firstNumber,
                          ScreenUpPacing pacing = {}, ScreenUpEvents events = {});
    ~ScreenUpCaptureThread();
    ScreenUpCaptureThread(const ScreenUpCaptureThread&) = delete;
    ScreenUpCaptureThread& operator=(const ScreenUpCaptureThread&) = delete;

    // Clears the running flag, stops the channel and joins (the encoding workers too). Idempotent.
    void Stop();
    // The number the next frame would get; exact once stopped.
    std::uint32_t counter() const { return counter_.load(); }
    // Captures made so far (tests, measurements).
    long captures() const { return captures_.load(); }

  private:
    void Run();

    ScreenUpSettings settings_;
    ScreenSource& source_;
    ScreenUpEvents events_;
    std::shared_ptr<ScreenUpChannel> channel_;
    ScreenUpPacing pacing_;
    std::atomic<bool> running_{true};
    std::atomic<std::uint32_t> counter_;
    std::atomic<long> captures_{0};
    std::thread thread_;
    const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace orvane
