// RemoteHostStatus: the podium PC's status texts ("[RH...]", "[RC00007]") applied to the
// remote-host record, in one place. It is fed by whichever thread reads the podium PC's texts at the
// time: the session on the main thread, and during remote control in direct mode the communication
// object's receive thread, which then owns the connection. The record's facts named by these texts
// are written here and nowhere else; what a text changed is then told to the one subscriber, on
// the feeding thread, with the record already holding the new values.
//
// Two readers apply "[RH00009]" by their own rule: during remote control a report of a single
// monitor also selects monitor 1 (MonitorButtonAfterReport); the session keeps the reported one.
//
// Trust: every text comes from the network; the message catalogue checks the fields, and CRHInfo
// bounds the frame size.
#pragma once

#include <string_view>

#include "protocol/MessageCatalogue.h"
#include "protocol/RHInfo.h"

namespace orvane {

// The teacher program version from which the podium PC reports its monitors and chooses its own
// tile size.
inline constexpr std::u16string_view kMonitorVersion = u"2.0.1.1068";

// The monitor button after a "[RH00009]" report, and the selected monitor it implies: hidden for
// teacher programs older than kMonitorVersion; otherwise shown with more than one monitor, and
// with one (or none) hidden with monitor 1 selected.
struct MonitorButtonState {
    bool shown = false;
    int selected = 0;
};
MonitorButtonState MonitorButtonAfterReport(std::u16string_view teacherVersion, int count, int selected);

class RemoteHostStatus {
  public:
    enum class Rule { kSession, kRemoteControl };

    // Told on the feeding thread, after the record was written. Nothing may feed this handler again
    // from inside a call.
    class Subscriber {
      public:
        virtual void Heard() {}  // "[RH10002]"
        virtual void DesktopSizeReported(bool taken) {
            (void)taken;
        }  // "[RH00001]": every report; taken = its size is in the record
        virtual void SwitchReported(int id, bool on) {
            (void)id, (void)on;
        }  // "[RH00003]" 1006, "[RH00004]" 1008
        virtual void MonitorLayoutReported(int selected, bool buttonShown) {
            (void)selected, (void)buttonShown;
        }                                    // "[RH00009]"
        virtual void FrameSizeChanged() {}   // the record's frame size was set
        virtual void KeyboardRequested() {}  // "[RC00007]"

      protected:
        ~Subscriber() = default;
    };

    RemoteHostStatus(CRHInfo& rh, Rule rule, Subscriber& subscriber)
        : rh_(rh), rule_(rule), subscriber_(subscriber) {}

    // False for a text that is not a status text (left to the caller).
    bool Handle(const msg::Message& message);

  private:
    CRHInfo& rh_;
    const Rule rule_;
    Subscriber& subscriber_;
};

}  // namespace orvane
