// ScreenUpEncoders: the encoding stage of screen up on worker threads of its own, so that a frame's
// JPEG and deflate use both cores and overlap the capture and compare of the next frame. The capture
// thread takes a free job, fills it (ScreenUpFrameBuilder::Prepare) and hands it over; a worker with
// its own encoder (TurboJPEG handle, deflater, block buffer) encodes it and gives the job back; the
// frames go into the channel in the order their jobs were handed over, so the podium PC sees the
// numbers ascending, as from the serial path, and every frame's block is the one the serial path
// makes. A worker does not wait for the frames before its own: finished frames wait in order (at
// most kFinished of them; the capture thread waits beyond that), and whichever worker finishes the
// next one in order pushes it and those behind it. So a long frame (all tiles) on one worker does not
// hold the other back. A job whose encoding failed comes back to the capture thread as a dropped frame's
// verdict, so its tiles go with the next frame.
//
// Ownership and threads: made, fed and stopped by one capture thread (Free, Encode, Stop); the jobs
// (workers + 1 of them, made once) move by ownership between it and the workers. The destructor stops
// and joins the workers; a worker waiting on a full channel is released by the channel's Stop().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/screenup/ScreenUpChannel.h"
#include "media/screenup/ScreenUpFrameBuilder.h"

namespace orvane {

class ScreenUpEncoders {
  public:
    static constexpr int kWorkers = 2;
    // Finished frames waiting for an earlier one, at most.
    static constexpr std::size_t kFinished = 8;

    ScreenUpEncoders(int quality, std::shared_ptr<ScreenUpChannel> channel, int workers = kWorkers);
    ~ScreenUpEncoders();
    ScreenUpEncoders(const ScreenUpEncoders&) = delete;
    ScreenUpEncoders& operator=(const ScreenUpEncoders&) = delete;

    // A job to fill; waits while every job is being encoded or kFinished frames wait. Null once
    // stopped.
    std::unique_ptr<ScreenUpJob> Free();
    // Hands a filled job over (or an unused one back, when `encode` is false).
    void Give(std::unique_ptr<ScreenUpJob> job, bool encode = true);
    // Ends the workers (a job being encoded is finished, its frame not pushed) and joins them.
    // Idempotent.
    void Stop();

  private:
    void Work();

    std::shared_ptr<ScreenUpChannel> channel_;
    int quality_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::uint64_t, std::unique_ptr<ScreenUpJob>>> waiting_;  // in order handed over
    std::vector<std::unique_ptr<ScreenUpJob>> free_;
    struct Finished {
        bool encoded = false;
        std::uint32_t number = 0;
        ScreenUpFrame frame;
    };
    std::map<std::uint64_t, Finished> finished_;  // by sequence, waiting for their turn
    bool publishing_ = false;                     // a worker is pushing frames in order
    std::uint64_t handedOver_ = 0;                // sequence of the next job handed over
    std::uint64_t published_ = 0;                 // sequence of the next frame to go into the channel
    bool stopped_ = false;
    std::vector<std::thread> workers_;
    const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace orvane
