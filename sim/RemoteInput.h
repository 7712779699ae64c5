// The podium PC's reading of the pad's remote-control input: the window-message numbers, button
// and modifier bits and key flag words of the key-event and mouse-event records, turned into log
// fields, and key records turned into the characters they type on the test desktop.
//
// Trust: every record comes from the pad; any number is accepted and named ("0x1234" when it is
// not a known one). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/InputEvents.h"
#include "sim/EventLog.h"

namespace orvane::sim {

// Window messages of the records.
inline constexpr std::uint16_t kWmKeyDown = 0x100;
inline constexpr std::uint16_t kWmKeyUp = 0x101;
inline constexpr std::uint16_t kWmMouseMove = 0x200;
inline constexpr std::uint16_t kWmLButtonDown = 0x201;
inline constexpr std::uint16_t kWmLButtonUp = 0x202;
inline constexpr std::uint16_t kWmLButtonDblClk = 0x203;
inline constexpr std::uint16_t kWmRButtonDown = 0x204;
inline constexpr std::uint16_t kWmMouseWheel = 0x20A;

// "WM_LBUTTONDOWN", ..., or "0x…" for another number.
std::string MessageName(std::uint16_t message);
// "MK_LBUTTON|MK_SHIFT", "" for 0; unknown bits as "0x…".
std::string ButtonFlagsText(std::int32_t flags);
// "A", "7", "Return", "Shift", "F10", "Hangul", ..., or "0x…".
std::string VirtualKeyName(std::int32_t virtualKey);

// The log fields of one record (without "event", "peer" and "conn").
JsonObject MouseRecordFields(const MouseEventRecord& record);
JsonObject KeyRecordFields(const KeyEventRecord& record);

// The moment an input packet was taken in, for latency measured from outside the pad: the
// system-wide monotonic clock (CLOCK_MONOTONIC) in microseconds, which every process reads alike.
long long ReceiptMicros();

// Follows Shift, Ctrl, Alt and Caps Lock through key records and tells which characters a key-down
// types: letters, digits (their symbols with Shift), space and a few punctuation keys, 8 for
// Backspace and 13 for Enter. Nothing while Ctrl or Alt is held. A repeat count above 1 types the
// character that many times (at most 64).
class KeyTyper {
  public:
    std::u16string OnKey(const KeyEventRecord& record);

  private:
    bool shift_ = false;
    bool control_ = false;
    bool alt_ = false;
    bool capsLock_ = false;
};

}  // namespace orvane::sim
