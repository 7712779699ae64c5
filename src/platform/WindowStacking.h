// Stacking of the program's own top-level X windows against each other.
//
// Contract: called from the GUI thread only, with X window ids of this program's mapped top-level
// windows. Never blocks beyond one round trip to the X server. Without a window manager the X server
// restacks at once; with one, its stacking layers decide (a window kept above others asks for it with
// its always-on-top hint), so these calls do nothing and say so.
#pragma once

namespace orvane {

// True when a window manager runs on the default display (it owns _NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns();

// Puts `window` directly below `sibling`. False when nothing was done (a window manager runs, or
// there is no X display).
bool StackWindowBelow(unsigned long window, unsigned long sibling);

}  // namespace orvane
