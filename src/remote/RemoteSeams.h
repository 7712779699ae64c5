// The two seams of remote control between the view window (GUI thread) and the communication
// object (control thread, with its receive and pump threads).
//
// RemoteInput: what the view hands on to the podium PC. Called on the GUI thread. The two queue
// calls take the communication object's queue lock for one append and never block longer than a
// flush takes; the three requests go out as single text messages. Calls made after remote control
// began to close are dropped.
//
// RemoteViewEvents: what the communication object tells the view. Called from the control thread
// or the receive thread; an implementation only queues the work to the GUI thread and returns.
// The owner of both (CRemoteControl) ends the communication object's threads before it destroys
// the view.
#pragma once

#include "protocol/InputEvents.h"

namespace orvane {

class RemoteInput {
  public:
    virtual void AddMouseEvent(const MouseEventRecord& record) = 0;
    virtual void AddKeyEvent(const KeyEventRecord& record) = 0;
    // "[RC00014]%d": a character typed or committed while no forwarded key is held.
    virtual void SendCharacter(int code) = 0;
    // "[RC00015]": the Korean/English input toggle.
    virtual void ToggleInputMethod() = 0;
    // The next monitor: wParam 0x12345 = the one after `lParam`, 0x12346 = `lParam` itself (the
    // monitor request rules turn it into "[RC00023]%d").
    virtual void RequestMonitor(int wParam, int lParam) = 0;

  protected:
    ~RemoteInput() = default;
};

class RemoteViewEvents {
  public:
    // The frame sink's picture changed: repaint once.
    virtual void FrameChanged() = 0;
    // The podium PC reported its desktop size: recompute the scale.
    virtual void DesktopSizeReported() = 0;
    // The podium PC reported its selected monitor (-1 = the whole desktop).
    virtual void MonitorSelected(int monitor) = 0;

  protected:
    ~RemoteViewEvents() = default;
};

}  // namespace orvane
