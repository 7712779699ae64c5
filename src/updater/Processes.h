// The processes the updater looks at and starts: is the target program running, start it (or the helper
// script) detached, and the key of the one-running-updater lock. Only processes of the same user
// started from the same program folder count, so another user's or another install's copy never blocks
// this one. Called on the updater window's thread.
#pragma once

#include <string>
#include <vector>

namespace orvane::updater {

// True when a process of this user runs an executable called `name` (ignoring case) from `dir`.
// Processes that have ended (zombies included) do not count.
bool IsProcessRunning(const std::string& name, const std::string& dir);

// Starts `program` with `arguments` in a session of its own, in `workingDir`, not as a child of this
// process (nothing waits for it, nothing is left as a zombie); its descriptors other than 0-2 are
// closed. False when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir);

// The key of the lock every running updater of this user and this program folder shares; the kernel
// frees it when the holder ends in any way.
std::string UpdaterInstanceKey(const std::string& dir);

}  // namespace orvane::updater
