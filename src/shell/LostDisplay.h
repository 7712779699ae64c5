// The pad's end when its X server goes away. Qt answers a broken X connection by calling exit()
// from inside the event loop, with the other threads (remote control, sound up) still running, so
// exit's handlers tear down libraries those threads are using, and nothing the pad started is ended.
// Here the end is made before exit() runs: Qt's warning about the broken connection is the signal;
// sound up's capture ends (the sound server's stream and shared memory are given back), every process
// the pad started ends (see ChildProcesses.h), and the process leaves at once with code 1.
//
// Thread: install on the main thread during start-up, after the Qt application object exists.
#pragma once

namespace orvane {

void EndCleanlyWhenTheDisplayIsLost();

}  // namespace orvane
