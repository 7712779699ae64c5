#include "media/screenup/ScreenUpEncoders.h"

#include "util/Checks.h"

namespace orvane {

ScreenUpEncoders::ScreenUpEncoders(int quality, std::shared_ptr<ScreenUpChannel> channel, int workers)
    : channel_(std::move(channel)), quality_(quality) {
    for (int i = 0; i <= workers; ++i)
        free_.push_back(std::make_unique<ScreenUpJob>());
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { Work(); });
}

ScreenUpEncoders::~ScreenUpEncoders() {
    Stop();
}

std::unique_ptr<ScreenUpJob> ScreenUpEncoders::Free() {
    ORVANE_CHECK(std::this_thread::get_id() == owner_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || (!free_.empty() && finished_.size() < kFinished); });
    if (stopped_)
        return nullptr;
    auto job = std::move(free_.back());
    free_.pop_back();
    return job;
}

void ScreenUpEncoders::Give(std::unique_ptr<ScreenUpJob> job, bool encode) {
    ORVANE_CHECK(std::this_thread::get_id() == owner_);
    ORVANE_CHECK(job != nullptr);
    {
        std::lock_guard lock(mutex_);
        if (encode)
            waiting_.emplace_back(handedOver_++, std::move(job));
        else
            free_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void ScreenUpEncoders::Stop() {
    ORVANE_CHECK(std::this_thread::get_id() == owner_);
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable())
            worker.join();
}

void ScreenUpEncoders::Work() {
    ScreenUpFrameEncoder encoder(quality_);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopped_ || !waiting_.empty(); });
        if (stopped_)
            return;
        auto [sequence, job] = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();

        Finished done;
        done.encoded = encoder.Encode(*job, done.frame);
        done.number = job->number;

        lock.lock();
        free_.push_back(std::move(job));
        finished_.emplace(sequence, std::move(done));
        changed_.notify_all();
        if (publishing_)
            continue;  // the worker that pushes takes this frame in its turn
        // The frames leave in the order their jobs came.
        publishing_ = true;
        for (auto next = finished_.find(published_); !stopped_ && next != finished_.end();
             next = finished_.find(published_)) {
            Finished frame = std::move(next->second);
            finished_.erase(next);
            lock.unlock();
            // Outside the lock: a full channel holds this worker (and then the capture thread, once
            // kFinished frames wait) until the GUI thread takes a frame or the channel stops.
            if (frame.encoded)
                channel_->Push(std::move(frame.frame));
            else
                channel_->GiveVerdict(frame.number, false);
            lock.lock();
            ++published_;
            changed_.notify_all();
        }
        publishing_ = false;
    }
}

}  // namespace orvane
