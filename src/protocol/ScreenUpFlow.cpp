#include "protocol/ScreenUpFlow.h"

namespace orvane {

void ScreenUpFlow::Reset() {
    lastSent_ = 0;
    lastAcknowledged_ = 0;
    pending_.reset();
    ignored_ = 0;
}

bool ScreenUpFlow::Admit(std::uint32_t counter) {
    // Unsigned differences: the frame counter may wrap after 2^32 frames.
    const std::uint32_t inFlight = lastSent_ - lastAcknowledged_;
    const std::uint32_t behind = counter - lastSent_;
    if (inFlight >= kWindow && behind <= kReleaseAfter) {
        if (pending_)
            return false;
        lastSent_ = counter;
        pending_ = lastAcknowledged_;
        return true;
    }
    lastSent_ = counter;
    return true;
}

bool ScreenUpFlow::Acknowledge(std::u16string_view args) {
    // Decimal digits only, at most 10 of them, and a value that fits 32 bits.
    std::uint64_t value = 0;
    bool number = !args.empty() && args.size() <= 10;
    for (char16_t c : args) {
        if (c < u'0' || c > u'9') {
            number = false;
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (!number || value > UINT32_MAX) {
        ++ignored_;
        return false;
    }
    return AcknowledgeNumber(static_cast<std::uint32_t>(value));
}

bool ScreenUpFlow::AcknowledgeNumber(std::uint32_t number) {
    // Frames are acknowledged in order: the number lies between the last acknowledgement and the
    // last frame sent (whose number is last sent − 1), counted forward across a wrap.
    if (number != lastAcknowledged_ && number - lastAcknowledged_ >= lastSent_ - lastAcknowledged_) {
        ++ignored_;
        return false;
    }
    lastAcknowledged_ = number;
    pending_.reset();
    return true;
}

}  // namespace orvane
