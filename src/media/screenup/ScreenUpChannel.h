// ScreenUpChannel: the hand-off between the screen-up capture thread and the GUI thread, which sends
// the frames under flow control. Frames move by ownership; the GUI thread answers each one with a
// verdict (sent or dropped), so the capture thread can list a dropped frame's tiles again.
//
// Threads: Push on the thread that finishes frames (the capture thread or an encoding worker, one at
// a time), TakeVerdicts on the capture thread; Take, GiveVerdict on the GUI thread (and on a worker
// for a frame whose encoding failed); Stop on the
// GUI thread (wakes a waiting Push). At most kQueued frames wait untaken: a capture thread that
// outruns the GUI thread waits instead of piling frames up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "media/screenup/ScreenUpFrameBuilder.h"

namespace orvane {

class ScreenUpChannel {
  public:
    static constexpr std::size_t kQueued = 2;

    struct Verdict {
        std::uint32_t number = 0;
        bool sent = false;
    };

    // `wake` runs on the capture thread after each push (outside the lock); it must make the GUI
    // thread call Take() soon (a queued call). It may run until the capture thread has ended.
    explicit ScreenUpChannel(std::function<void()> wake) : wake_(std::move(wake)) {}

    // Capture thread. Waits while kQueued frames are untaken; false (the frame is dropped here)
    // once stopped.
    bool Push(ScreenUpFrame frame);
    std::vector<Verdict> TakeVerdicts();

    // GUI thread.
    std::optional<ScreenUpFrame> Take();
    void GiveVerdict(std::uint32_t number, bool sent);
    // Ends the hand-off: waiting and later pushes return false; frames still queued are dropped.
    void Stop();
    bool stopped() const;
    // Pushes waiting for room right now (tests: a push has really blocked).
    int waitingPushes() const;

  private:
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable taken_;
    std::deque<ScreenUpFrame> queue_;
    std::vector<Verdict> verdicts_;
    bool stopped_ = false;
    int waitingPushes_ = 0;
};

}  // namespace orvane
