// KeyForwarder: the pad's key events as the podium PC's Windows program expects them. Each Qt key
// event becomes zero or more key records (virtual key, repeat count, and the flag word Windows puts
// in bits 16 to 31 of a key message's lParam: scan code, extended bit, Alt context bit, previous
// state bit, transition bit), following the system-key rules of remote control: F10 and Alt go out
// with their fixed flag words, Alt+F4 is consumed and never reaches the podium PC, Print Screen
// goes out as a press and a release, and the Hangul key is the input-method toggle.
//
// A key-up record goes out only for a key whose key-down record went out: a press the pad's input
// method consumed (a jamo typed in Hangul mode) sends neither. Keys still down at the podium PC when
// the view loses the focus or closes are released by ReleaseAll(), so no key stays held there.
//
// Characters: text committed by the pad's input method goes out whole, one character per UTF-16
// unit, whatever keys are held (a syllable finished by Shift+Q must not be lost); the character of
// a plain key press that has no Windows key goes out only while no forwarded key is held, since a
// held key's own character reaches the podium PC through its key records.
//
// Pure: no Qt object, no window; the view window owns one and acts on the results.
// Thread: the GUI thread (one forwarder per view window).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/InputEvents.h"

namespace orvane {

// One key of the pad in Windows terms.
struct WinKey {
    int virtualKey = 0;     // VK_ code below 256; 0 = no Windows key for it
    int scanCode = 0;       // set-1 scan code (without the E0 prefix)
    bool extended = false;  // E0 keys: navigation block, right Ctrl/Alt, keypad Enter and /, ...
    bool operator==(const WinKey&) const = default;
};

// Qt key (QKeyEvent::key()) and X key code (QKeyEvent::nativeScanCode(), evdev + 8; 0 when
// unknown) to the Windows key. The X key code decides between left and right or keypad keys where
// it is known; the Qt key alone gives the main-block key.
WinKey MapKey(int qtKey, std::uint32_t nativeScanCode);

// What the pad's key event was.
struct PadKeyEvent {
    int qtKey = 0;
    std::uint32_t nativeScanCode = 0;
    bool press = true;        // false: release
    bool autoRepeat = false;  // a press (and on X an auto-repeat release) made by holding the key
    bool shift = false;       // modifiers held at the time of the event
    bool control = false;
    bool alt = false;
};

// What the view does with it.
struct KeyAction {
    std::vector<KeyEventRecord> records;  // queued for the podium PC, in order
    bool toggleInputMethod = false;       // send "[RC00015]"
    bool consumed = false;                // the view takes the event (no default handling)
};

class KeyForwarder {
  public:
    KeyAction OnKey(const PadKeyEvent& event);
    // The character codes to send as "[RC00014]" for the text of a plain key press without a
    // Windows key, one per UTF-16 unit; none while a forwarded key is held.
    std::vector<int> OnKeyText(std::u16string_view text) const;
    // The character codes of text the input method committed: every UTF-16 unit, in order.
    static std::vector<int> OnCommit(std::u16string_view text);
    // Key-up records for every key whose key-down went out and whose key-up did not (in virtual
    // key order); afterwards no key counts as held.
    std::vector<KeyEventRecord> ReleaseAll();
    // Keys whose key-down went out and whose key-up did not.
    int keysDown() const { return static_cast<int>(held_.count()); }

  private:
    std::bitset<256> held_;
    std::array<std::int32_t, 256> releaseFlags_{};  // the flag word a held key's key-up carries
};

}  // namespace orvane
