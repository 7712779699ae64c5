// Turning staged files into installed ones: the helper script "aUpdate.sh" that swaps in a new updater
// after the running one has exited, and the move of staged product files over installed ones with dated
// backups. Paths handed in here have been accepted by ResolveEntryPaths (inside the program folder); the
// script still quotes every one of them, so no byte of a path is ever run as a command.
//
// Called on the updater window's thread; nothing here keeps state between calls.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace orvane::updater {

inline constexpr char kUpdateScriptName[] = "aUpdate.sh";

// How long the script waits for the old updater to exit, and for a move to succeed, before it goes on:
// tries of 0.1 s each.
inline constexpr int kScriptWaitTries = 300;
inline constexpr int kScriptMoveTries = 50;

// `text` in single quotes for a POSIX shell ("'" becomes '\'').
std::string ShellQuote(std::string_view text);

struct ScriptPaths {
    std::string staged;  // the staged new updater
    std::string exe;     // the updater executable it replaces
    std::string dir;     // the program folder the new updater starts in
    std::string script;  // the script itself, which it deletes at the end
};

// The script text: wait (bounded, sleeping) until process `oldPid` has exited; if the staged file
// exists move it onto the executable (retrying, bounded); start the updater from the program folder;
// delete the script.
std::string BuildUpdateScript(const ScriptPaths& paths, pid_t oldPid);

// Gives the staged updater the executable's permission bits (0755 when there is no executable), then
// writes the script (0700). False with `error` set when the script cannot be created or written; the
// error names which ("create" or "write").
bool WriteUpdateScript(const ScriptPaths& paths, pid_t oldPid, std::string& error);

// "_YYYYMMDD_" of today's local date.
std::string BackupStamp();

// The first of installed + stamp + 1..99 that does not exist; "" when all 99 do.
std::string ChooseBackupPath(const std::string& installed, const std::string& stamp,
                             const std::function<bool(const std::string&)>& exists);

enum class ApplyOutcome {
    kNoStagedFile,  // nothing to do
    kReplaced,      // the staged file is the installed file now (the old one kept as a backup)
    kBackupFailed,  // the installed file could not be moved aside; nothing changed
    kMoveFailed,    // the staged file could not be moved into place; the old one is back
};

// Moves `staged` over `installed`: the installed file (when there is one) is renamed to its dated backup
// (or, with all 99 backups of the day present, replaced in place), the staged file takes the installed
// file's permission bits and its name. Nothing is lost: a failed step leaves the installed file in place.
ApplyOutcome ApplyStagedFile(const std::string& installed, const std::string& staged,
                             const std::string& stamp);

// Writes `bytes` to a temporary name beside `path`, then renames it to `path`, so a partly written
// download never carries the staged name. False when creating, writing or renaming fails (the temporary
// file is removed); `createFailed` tells a creation failure from a write failure.
bool WriteFileComplete(const std::string& path, std::string_view bytes, bool& createFailed);

// A download streamed to disk as it arrives: written under the temporary name beside `path` and renamed
// to `path` only by Commit(), so a partly received file never carries the staged name. The temporary
// file is removed when the object ends uncommitted. One thread.
class StreamedFile {
  public:
    explicit StreamedFile(std::string path);
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // False when the temporary file cannot be created.
    bool Open();
    bool Write(const char* data, std::size_t size);
    std::size_t Size() const { return size_; }
    bool Opened() const { return fd_ >= 0; }
    // Flushes, closes and renames; false (and the temporary file removed) when any step fails.
    bool Commit();
    void Abort();

  private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    std::size_t size_ = 0;
    bool failed_ = false;
};

}  // namespace orvane::updater
