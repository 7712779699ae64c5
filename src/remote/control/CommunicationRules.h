// The small decisions of remote control's communication object, kept pure so that each rule can be
// checked on its own. All numbers here may come from the podium PC (monitor count, selected
// monitor) or from the view (the request); nothing is trusted.
#pragma once

#include <optional>
#include <string_view>

namespace orvane {

// wParam of the monitor request and of the status posts: the value the receivers check.
inline constexpr int kRemoteMagic = 0x12345;
// wParam of a monitor request that names the monitor itself.
inline constexpr int kRemoteMagicExact = 0x12346;

// The teacher program version from which the podium PC reports its monitors and chooses its own
// tile size.
inline constexpr std::u16string_view kMonitorVersion = u"2.0.1.1068";

// The monitor to ask for with "[RC00023]%d", or nothing (a single monitor). `wParam` kRemoteMagic:
// the one after `selected`; kRemoteMagicExact: `lParam` itself; anything else: `selected` again.
// A candidate beyond `count` or below 1 becomes 1.
std::optional<int> MonitorRequestTarget(int wParam, int lParam, int selected, int count);

// The monitor button after a "[RH00009]" report, and the selected monitor it implies: hidden for
// teacher programs older than kMonitorVersion; otherwise shown with more than one monitor, and
// with one (or none) hidden with monitor 1 selected.
struct MonitorButtonState {
    bool shown = false;
    int selected = 0;
};
MonitorButtonState MonitorButtonAfterReport(std::u16string_view teacherVersion, int count, int selected);

}  // namespace orvane
