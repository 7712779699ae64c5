// The pad's on-screen keyboard (onboard): shown over D-Bus when it runs, started otherwise. The
// onboard started here ends with the keyboard object. When the desktop session has no bus, a bus
// daemon of the keyboard's own serves onboard (and whatever helpers onboard asks it to start) and
// ends with it too; no bus is ever autolaunched.
//
// Thread: the GUI thread. Never blocks for long: starting the program is asynchronous.
#pragma once

#include <QString>
#include <memory>

namespace orvane {

class OnScreenKeyboard {
  public:
    virtual ~OnScreenKeyboard() = default;
    // Shows the keyboard. False, with a text for the teacher in `error`, when it can neither be
    // shown nor started.
    virtual bool Show(QString* error) = 0;
};

// The onboard implementation.
std::unique_ptr<OnScreenKeyboard> MakeOnScreenKeyboard();

}  // namespace orvane
