#include "media/screenup/ScreenUpChannel.h"

namespace orvane {

bool ScreenUpChannel::Push(ScreenUpFrame frame) {
    {
        std::unique_lock lock(mutex_);
        ++waitingPushes_;
        taken_.wait(lock, [&] { return stopped_ || queue_.size() < kQueued; });
        --waitingPushes_;
        if (stopped_)
            return false;
        queue_.push_back(std::move(frame));
    }
    wake_();
    return true;
}

std::vector<ScreenUpChannel::Verdict> ScreenUpChannel::TakeVerdicts() {
    std::vector<Verdict> out;
    std::lock_guard lock(mutex_);
    out.swap(verdicts_);
    return out;
}

std::optional<ScreenUpFrame> ScreenUpChannel::Take() {
    std::optional<ScreenUpFrame> frame;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || queue_.empty())
            return std::nullopt;
        frame = std::move(queue_.front());
        queue_.pop_front();
    }
    taken_.notify_one();
    return frame;
}

void ScreenUpChannel::GiveVerdict(std::uint32_t number, bool sent) {
    std::lock_guard lock(mutex_);
    verdicts_.push_back({number, sent});
}

void ScreenUpChannel::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        queue_.clear();
    }
    taken_.notify_all();
}

bool ScreenUpChannel::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

int ScreenUpChannel::waitingPushes() const {
    std::lock_guard lock(mutex_);
    return waitingPushes_;
}

}  // namespace orvane
