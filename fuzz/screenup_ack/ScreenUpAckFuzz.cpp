// Screen-up acknowledgements from the network: the input is split at newlines into "[RH00002]"
// argument texts (as UTF-16), interleaved with frames admitted by the pad. Whatever arrives, the
// window arithmetic keeps its invariants: the last acknowledgement never passes the last frame
// sent, and a broken text changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/ScreenUpFlow.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::ScreenUpFlow flow;
    flow.Reset();
    std::uint32_t counter = 0;
    std::u16string text;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            text.push_back(
                static_cast<char16_t>(data[i] == 0xFF ? 0xAC00 : data[i]));  // one Hangul syllable too
            continue;
        }
        // Between two acknowledgements the pad builds a few frames (the line's length decides how many).
        for (std::size_t f = 0; f < text.size() % 5; ++f)
            flow.Admit(++counter);
        const auto sent = flow.lastSent(), acknowledged = flow.lastAcknowledged();
        const bool pending = flow.pending();
        const bool taken = flow.Acknowledge(text);
        if (taken) {
            Require(!flow.pending());
            Require(flow.lastAcknowledged() - acknowledged < sent - acknowledged ||
                    flow.lastAcknowledged() == acknowledged);
        } else {
            Require(flow.lastAcknowledged() == acknowledged && flow.pending() == pending);
        }
        Require(flow.lastSent() == sent);
        text.clear();
    }
    return 0;
}
