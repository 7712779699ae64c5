// The small decisions of remote control's communication object, kept pure so that each rule can be
// checked on its own. All numbers here may come from the podium PC (monitor count, selected
// monitor) or from the view (the request); nothing is trusted.
#pragma once

#include <optional>
#include <string_view>

#include "protocol/RemoteHostStatus.h"

namespace orvane {

// wParam of the monitor request and of the status posts: the value the receivers check.
inline constexpr int kRemoteMagic = 0x12345;
// wParam of a monitor request that names the monitor itself.
inline constexpr int kRemoteMagicExact = 0x12346;

// The monitor to ask for with "[RC00023]%d", or nothing (a single monitor). `wParam` kRemoteMagic:
// the one after `selected`; kRemoteMagicExact: `lParam` itself; anything else: `selected` again.
// A candidate beyond `count` or below 1 becomes 1.
std::optional<int> MonitorRequestTarget(int wParam, int lParam, int selected, int count);

}  // namespace orvane
