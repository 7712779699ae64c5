// The processes this program starts end with it. The program becomes the reaper of everything it
// starts (a helper that detaches itself, such as a bus daemon started for the on-screen keyboard,
// comes back to it instead of to the system's init), and when it ends, normally or through exit()
// after its X server went away, it ends them all: SIGTERM, a short grace, SIGKILL.
//
// Thread: AdoptDescendants on the main thread during start-up; EndDescendants from any one thread
// (the exit path). No Qt: the exit path runs after Qt's objects may be gone.
#pragma once

#include <sys/types.h>

#include <vector>

namespace orvane {

// Makes this process the reaper of its descendants and ends them at exit (an atexit handler).
// False when the system refuses the reaper role (they are still ended at exit when they are children).
bool AdoptDescendants();

// The processes whose parent is this one and that still run (not those that ended and wait to be
// reaped).
std::vector<pid_t> ChildProcesses();

// Ends every child process and, as they end, the descendants that come back to this one: SIGTERM,
// up to `graceMs` for all of them to go, then SIGKILL; every one is reaped. The number ended.
int EndDescendants(int graceMs = 1500);

}  // namespace orvane
