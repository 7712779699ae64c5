// Writing files so that a kill, a crash or a full disk at any moment leaves each file either whole
// and old or whole and new: the new bytes go to a temporary in the same folder, are flushed to disk,
// and take the file's name in one rename; the folder is flushed after it.
//
// Temporaries carry the writer's process id in a name no user would choose
// (".<name>.orvane-<pid>-<n>.tmp"), so a later run recognises the ones a killed process left and
// removes them, never anything else. Pure file operations; any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace orvane {

// Test switch: when the environment variable ORVANE_STOP_AT_FILE_STEP holds N, the process stops
// itself (SIGSTOP) on the Nth call of FileStep, so a test can kill it there for real. Every write
// below calls it between its steps; without the variable it costs one counter increment.
void FileStep();

// Writes all of `bytes` to `fd`, retrying interrupted and short writes. False on any error.
bool WriteWhole(int fd, std::string_view bytes);

// The process's file-creation mask (read without changing it; 022 when it cannot be read).
mode_t CurrentUmask();

// A name for a new temporary of `name` in `folder`: ".<name>.orvane-<pid>-<n>.tmp".
std::string OwnTemporaryPath(const std::string& folder, std::string_view name);

// True when `name` (a bare file name) is a temporary named by OwnTemporaryPath; `pid` gets its
// writer's process id.
bool IsOwnTemporaryName(std::string_view name, pid_t& pid);

// Removes, in `folder` only, the temporaries whose writer no longer runs: regular files of this
// user named by OwnTemporaryPath. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& folder);

// Flushes the folder holding `path` (so a rename in it survives a power cut). False on failure.
bool SyncFolderOf(const std::string& path);

// Replaces (or creates) `path` with `bytes`: temporary in the same folder, fsync, mode `mode`, then
// rename over `path` and fsync of the folder. When `backup` is not empty, the old file (which must
// then exist) is first kept under that name by a hard link, or by a copy where the file system
// refuses links; an existing `backup` is never replaced. Never follows a link at `path`'s last
// component and never writes into anything but a regular file. False, with the old file untouched
// and no temporary left, when any step fails; `error` then names the step.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                           const std::string& backup = {}, std::string* error = nullptr);

// Creates `to` as a second name of the regular file `from` (a hard link), or, where links are refused,
// as a flushed copy of it. Never replaces an existing `to` (false with errno EEXIST). Both are taken
// relative to the folder descriptors (AT_FDCWD for the current folder); neither is followed when a link.
bool LinkOrCopyAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);

}  // namespace orvane
