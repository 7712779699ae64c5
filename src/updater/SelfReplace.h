// Turning staged files into installed ones: the helper script "aUpdate.sh" that swaps in a new updater
// after the running one has exited, and the move of staged product files over installed ones with dated
// backups. Paths handed in here have been accepted by ResolveEntryPaths (inside the program folder); the
// script still quotes every one of them, so no byte of a path is ever run as a command.
//
// Every folder of an entry is opened beneath the program folder without following links (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or a component-by-component O_NOFOLLOW walk where the kernel
// lacks it), and every file operation is relative to that folder. Only regular files the updater wrote
// itself (one name, this user's) are installed, made executable or run; an installed file is only ever
// given a second name (its backup) and then replaced by one rename, so after a kill at any moment it is
// the old or the new file, never missing or torn.
//
// Called on the updater window's thread; nothing here keeps state between calls.
#pragma once

#include <sys/types.h>

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

namespace orvane::updater {

inline constexpr char kUpdateScriptName[] = "aUpdate.sh";

// How long the script waits for the old updater to exit, and for a move to succeed, before it goes on:
// tries of 0.1 s each.
inline constexpr int kScriptWaitTries = 300;
inline constexpr int kScriptMoveTries = 50;

// An open file descriptor, closed with the object.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// How a folder beneath the program folder is resolved: openat2 when the kernel has it (falling back to
// the walk), or the component-by-component walk only (tests of the fallback).
enum class Resolve { kAuto, kWalkOnly };

// Opens the folder `relative` ("/"-separated components, may be empty for `root` itself) beneath the
// open folder `root`, following no link and never leaving `root`; with `create`, missing folders are
// made on the way. Invalid (errno set; ELOOP or ENOTDIR for a link or a non-folder on the way) when that
// is impossible.
FileDescriptor OpenFolderBeneath(int root, std::string_view relative, bool create,
                                 Resolve resolve = Resolve::kAuto);

// What is at `name` in `folder`, looked at without following a link.
enum class EntryKind {
    kMissing,
    kOwnFile,     // a regular file with one name, owned by this user: one the updater may have written
    kOtherFile,   // a regular file with more names or another owner
    kNotRegular,  // a link, folder, FIFO, socket or device
};
EntryKind InspectEntry(int folder, const std::string& name, struct stat* status = nullptr);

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
// writes the script (0700). False with `error` set when the staged updater is not a regular file the
// updater wrote ("staged"), or the script cannot be created or written ("create" or "write"; a partly
// written script is removed).
bool WriteUpdateScript(const ScriptPaths& paths, pid_t oldPid, std::string& error);

// "_YYYYMMDD_" of today's local date.
std::string BackupStamp();

enum class ApplyOutcome {
    kNoStagedFile,      // nothing to do
    kReplaced,          // the staged file is the installed file now (the old one kept as a backup)
    kBackupFailed,      // the installed file could not be kept as a backup; nothing changed
    kMoveFailed,        // the staged file could not be moved into place; the installed one stays
    kRefusedStaged,     // the staged name is not a regular file the updater wrote; left untouched
    kRefusedInstalled,  // the installed name is not a regular file; left untouched
};

// Moves staged file `staged` over installed file `installed`, both names in the open folder `folder`:
// the staged file takes the installed file's permission bits, the installed file (when there is one)
// gets its dated backup name as a second name (a hard link, or a copy where links are refused; with all
// 99 backups of the day present, none), then the staged file takes the installed name in one rename and
// the folder is flushed. A backup name that already is the installed file (a run stopped after it) is
// used again.
ApplyOutcome ApplyStagedFileAt(int folder, const std::string& installed, const std::string& staged,
                               const std::string& stamp);

// The same for two paths in one folder.
ApplyOutcome ApplyStagedFile(const std::string& installed, const std::string& staged,
                             const std::string& stamp);

// Writes `bytes` to a temporary name beside `path`, then renames it to `path`, so a partly written
// download never carries the staged name. False when creating, writing or renaming fails (the temporary
// file is removed); `createFailed` tells a creation failure from a write failure.
bool WriteFileComplete(const std::string& path, std::string_view bytes, bool& createFailed);

// The temporary name of a download of `name` ("<name>.download").
std::string DownloadTemporaryName(const std::string& name);

// A download streamed to disk as it arrives: written under the temporary name beside `name` in the open
// folder `folder` (borrowed; it must outlive the object) and renamed to `name` only by Commit(), so a
// partly received file never carries the staged name. Whatever had the temporary name is removed first
// (as a name; a link there is never followed). The temporary file is removed when the object ends
// uncommitted. One thread.
class StreamedFile {
  public:
    StreamedFile(int folder, std::string name);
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
    int folder_;
    std::string name_;
    std::string temporary_;
    int fd_ = -1;
    std::size_t size_ = 0;
    bool failed_ = false;
};

}  // namespace orvane::updater
