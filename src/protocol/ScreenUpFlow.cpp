#include "protocol/ScreenUpFlow.h"

#include "util/Decimal.h"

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
    // Digits only (leading zeros allowed), and a value that fits 32 bits.
    const std::optional<std::int64_t> value = ParseDecimal(args, 0, UINT32_MAX);
    if (!value) {
        ++ignored_;
        return false;
    }
    return AcknowledgeNumber(static_cast<std::uint32_t>(*value));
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
