#include "protocol/SendQueue.h"

#include <utility>

namespace orvane {
namespace {

// A buffer far above a frame's size is let go instead of kept.
constexpr std::size_t kKeepCapacity = 8u << 20;

}  // namespace

bool SendQueue::Push(std::vector<std::uint8_t>&& bytes) {
    if (bytes.empty())
        return true;
    if (!packets_.empty() &&
        (packets_.size() >= kMaxPackets || bytes.size() > kMaxBytes || bytes_ > kMaxBytes - bytes.size()))
        return false;
    bytes_ += bytes.size();
    packets_.push_back(std::move(bytes));
    return true;
}

const std::uint8_t* SendQueue::Front() const {
    return packets_.empty() ? nullptr : packets_.front().data() + written_;
}

std::size_t SendQueue::FrontLeft() const {
    return packets_.empty() ? 0 : packets_.front().size() - written_;
}

bool SendQueue::Advance(std::size_t count) {
    if (packets_.empty())
        return false;
    written_ += count;
    bytes_ -= count;
    if (written_ < packets_.front().size())
        return false;
    std::vector<std::uint8_t> done = std::move(packets_.front());
    packets_.pop_front();
    written_ = 0;
    if (spare_.size() < kSpare && done.capacity() <= kKeepCapacity) {
        done.clear();
        spare_.push_back(std::move(done));
    }
    return true;
}

void SendQueue::Clear() {
    packets_.clear();
    written_ = 0;
    bytes_ = 0;
}

std::vector<std::uint8_t> SendQueue::TakeSpare() {
    if (spare_.empty())
        return {};
    std::vector<std::uint8_t> out = std::move(spare_.back());
    spare_.pop_back();
    return out;
}

}  // namespace orvane
