// KeyForwarder: the pad's key events as the podium PC's Windows program expects them. Each Qt key
// event becomes zero or more key records (virtual key, repeat count, and the flag word Windows puts
// in bits 16 to 31 of a key message's lParam: scan code, extended bit, Alt context bit, previous
// state bit, transition bit), following the system-key rules of remote control: F10 and Alt go out
// with their fixed flag words, Alt+F4 is consumed and never reaches the podium PC, Print Screen
// goes out as a press and a release, and the Hangul key is the input-method toggle. Text committed
// by an input method while no forwarded key is held goes out as characters, one per UTF-16 unit.
//
// Pure: no Qt object, no window; the view window owns one and acts on the results.
// Thread: the GUI thread (one forwarder per view window).
#pragma once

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
    // Text committed by the input method (or typed without a Windows key): the character codes
    // to send as "[RC00014]", one per UTF-16 unit; none while a forwarded key is held.
    std::vector<int> OnText(std::u16string_view text) const;
    // The view lost the focus: no key counts as held any more.
    void OnFocusLost() { keysDown_ = 0; }
    int keysDown() const { return keysDown_; }

  private:
    int keysDown_ = 0;
};

}  // namespace orvane
