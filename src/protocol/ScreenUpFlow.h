// ScreenUpFlow: the acknowledgement window of screen up. The pad numbers its frames; the podium PC
// answers each one it received with "[RH00002]<number>". At most three unacknowledged frames are on
// the way, one more is allowed when the window fills, and after that frames are dropped until an
// acknowledgement arrives or more than 30 frames have been built since the last one sent.
//
// Ownership and thread: owned by the session (which feeds it the acknowledgements it dispatches);
// used by the screen-up sender on the same thread, the GUI thread. Nothing here is shared with the
// capture thread: it learns only which of its frames were dropped.
//
// Trust: acknowledgement texts come from the network. A text that is not a plain decimal number, or
// a number outside the frames sent since the last acknowledgement, is ignored and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

class ScreenUpFlow {
  public:
    // Screen up starts: last sent 0, last acknowledged 0, nothing pending.
    void Reset();

    // A built frame is about to go out. `counter` is the frame counter after the frame was built
    // (its number + 1). True: send it (last sent becomes `counter`); false: drop it.
    bool Admit(std::uint32_t counter);

    // "[RH00002]" arguments. True when the acknowledgement was taken.
    bool Acknowledge(std::u16string_view args);
    // The number alone (the arithmetic of Acknowledge).
    bool AcknowledgeNumber(std::uint32_t number);

    std::uint32_t lastSent() const { return lastSent_; }
    std::uint32_t lastAcknowledged() const { return lastAcknowledged_; }
    bool pending() const { return pending_.has_value(); }
    // Acknowledgement texts ignored since the last Reset (diagnostics).
    long ignored() const { return ignored_; }

    // For tests and the window arithmetic table: the state as given.
    void Set(std::uint32_t lastSent, std::uint32_t lastAcknowledged, std::optional<std::uint32_t> pending) {
        lastSent_ = lastSent;
        lastAcknowledged_ = lastAcknowledged;
        pending_ = pending;
    }

    static constexpr std::uint32_t kWindow = 3;         // unacknowledged frames before the window is full
    static constexpr std::uint32_t kReleaseAfter = 30;  // built frames after which a full window lets one go

  private:
    std::uint32_t lastSent_ = 0;
    std::uint32_t lastAcknowledged_ = 0;
    std::optional<std::uint32_t> pending_;  // last acknowledged when a frame went out with a full window
    long ignored_ = 0;
};

}  // namespace orvane
