// The podium PC's receipt of the pad's remote-control input: mouse and key records, typed
// characters "[RC00014]" and the Hangul key "[RC00015]". Every record is logged as it came (named
// by sim/RemoteInput); once the pad is let in, each also lands on the desktop (a click leaves a
// mark, keys and characters type, the wheel scrolls) and the change is logged.
//
// Thread: the classroom's main thread; owned by one podium PC connection. Every record comes from
// the pad: points off every monitor change nothing, numbers are checked before use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/InputEvents.h"
#include "sim/EventLog.h"
#include "sim/MonitorLayout.h"
#include "sim/PodiumDesktop.h"
#include "sim/RemoteInput.h"

namespace orvane::sim {

class InputReceipt {
  public:
    // `connection` numbers the log records.
    InputReceipt(EventLog& log, int connection, const MonitorLayout& layout, PodiumDesktop& desktop)
        : log_(log), connection_(connection), layout_(layout), desktop_(desktop) {}

    // `reacts` false (the pad is not let in yet): the records are logged and change nothing.
    void OnMouse(const std::vector<MouseEventRecord>& records, bool reacts);
    void OnKeys(const std::vector<KeyEventRecord>& records, bool reacts);
    // "[RC00014]<code>" and "[RC00015]": only once the pad is let in.
    void OnCharacter(std::u16string_view args);
    void OnInputToggle();

  private:
    void TypeText(const std::u16string& typed);
    void Desktop(const std::string& what, int monitor, const JsonObject& fields, const std::string& console);

    EventLog& log_;
    int connection_;
    const MonitorLayout& layout_;
    PodiumDesktop& desktop_;
    KeyTyper typer_;
};

}  // namespace orvane::sim
