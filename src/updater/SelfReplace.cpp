#include "updater/SelfReplace.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/DebugLog.h"
#include "util/Files.h"
#include "util/LocalTime.h"
#include "util/SafeFile.h"

namespace orvane::updater {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileDescriptor WalkBeneath(int root, std::string_view relative, bool create) {
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    while (current.valid() && !relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            errno = EXDEV;
            return FileDescriptor();
        }
        if (create && ::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST)
            return FileDescriptor();
        current = FileDescriptor(::openat(current.get(), part.c_str(), kFolderFlags));
    }
    return current;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor OpenFolderBeneath(int root, std::string_view relative, bool create, Resolve resolve) {
    if (resolve == Resolve::kAuto) {
        open_how how{};
        how.flags = kFolderFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
        const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return FileDescriptor(static_cast<int>(fd));
        // Without the system call, or with folders still to make, the walk does the same checks.
        if (errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != E2BIG &&
            !(create && errno == ENOENT))
            return FileDescriptor();
    }
    return WalkBeneath(root, relative, create);
}

EntryKind InspectEntry(int folder, const std::string& name, struct stat* status) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::kMissing;
    if (status)
        *status = st;
    if (!S_ISREG(st.st_mode))
        return EntryKind::kNotRegular;
    return st.st_nlink == 1 && st.st_uid == ::geteuid() ? EntryKind::kOwnFile : EntryKind::kOtherFile;
}

std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string BuildUpdateScript(const ScriptPaths& paths, pid_t oldPid) {
    std::string s;
    s += "#!/bin/sh\n";
    s += "# Written by TavelonUpdaterR: once the old updater has exited, the new one takes its place and\n";
    s += "# starts; then this script removes itself. Every path is a quoted literal.\n";
    s += "old_pid=" + std::to_string(static_cast<long long>(oldPid)) + "\n";
    s += "staged=" + ShellQuote(paths.staged) + "\n";
    s += "exe=" + ShellQuote(paths.exe) + "\n";
    s += "dir=" + ShellQuote(paths.dir) + "\n";
    s += "self=" + ShellQuote(paths.script) + "\n";
    s += "tries=0\n";
    // A running process has an executable link; an ended one (a zombie too) has none.
    s += "while [ -e \"/proc/$old_pid/exe\" ] && [ \"$tries\" -lt " + std::to_string(kScriptWaitTries) +
         " ]; do\n";
    s += "  sleep 0.1\n";
    s += "  tries=$((tries + 1))\n";
    s += "done\n";
    s += "if [ -f \"$staged\" ] && [ ! -L \"$staged\" ]; then\n";
    s += "  tries=0\n";
    s += "  until mv -f -- \"$staged\" \"$exe\"; do\n";
    s += "    tries=$((tries + 1))\n";
    s += "    [ \"$tries\" -ge " + std::to_string(kScriptMoveTries) + " ] && break\n";
    s += "    sleep 0.1\n";
    s += "  done\n";
    s += "fi\n";
    s += "(cd -- \"$dir\" && ORVANE_UPDATER_FROM_SCRIPT=1 && export ORVANE_UPDATER_FROM_SCRIPT && exec "
         "\"$exe\") &\n";
    s += "tries=0\n";
    s += "while [ -e \"$self\" ] && [ \"$tries\" -lt " + std::to_string(kScriptMoveTries) + " ]; do\n";
    s += "  rm -f -- \"$self\" || sleep 0.1\n";
    s += "  tries=$((tries + 1))\n";
    s += "done\n";
    return s;
}

bool WriteUpdateScript(const ScriptPaths& paths, pid_t oldPid, std::string& error) {
    struct stat st {};
    const mode_t mode = ::stat(paths.exe.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    // Only the file the updater downloaded itself is made executable, never what a link points at.
    const FileDescriptor staged(::open(paths.staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!staged.valid() || ::fstat(staged.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid()) {
        error = "staged";
        return false;
    }
    ::fchmod(staged.get(), mode | 0100);
    ::unlink(paths.script.c_str());
    const int fd = ::open(paths.script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        error = "create";
        return false;
    }
    const bool ok = WriteWhole(fd, BuildUpdateScript(paths, oldPid)) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(paths.script.c_str());
        error = "write";
        return false;
    }
    return true;
}

std::string BackupStamp() {
    return "_" + DateStamp(LocalTimeNow()) + "_";
}

ApplyOutcome ApplyStagedFileAt(int folder, const std::string& installed, const std::string& staged,
                               const std::string& stamp) {
    struct stat stagedStat {};
    switch (InspectEntry(folder, staged, &stagedStat)) {
        case EntryKind::kMissing:
            return ApplyOutcome::kNoStagedFile;
        case EntryKind::kOwnFile:
            break;
        case EntryKind::kOtherFile:
        case EntryKind::kNotRegular:
            return ApplyOutcome::kRefusedStaged;
    }
    struct stat old {};
    const EntryKind installedKind = InspectEntry(folder, installed, &old);
    if (installedKind == EntryKind::kNotRegular)
        return ApplyOutcome::kRefusedInstalled;
    const bool haveInstalled = installedKind != EntryKind::kMissing;
    if (haveInstalled) {
        const FileDescriptor file(
            ::openat(folder, staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || opened.st_ino != stagedStat.st_ino ||
            opened.st_dev != stagedStat.st_dev)
            return ApplyOutcome::kRefusedStaged;
        ::fchmod(file.get(), old.st_mode & 07777);
        FileStep();
        // The installed file keeps its name until the rename below; the backup is a second name of it.
        for (int n = 1; n <= 99; ++n) {
            const std::string candidate = installed + stamp + std::to_string(n);
            struct stat taken {};
            if (::fstatat(folder, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                if (taken.st_ino == old.st_ino && taken.st_dev == old.st_dev)
                    break;  // made by a run that stopped before the rename
                continue;
            }
            if (LinkOrCopyAt(folder, installed, folder, candidate))
                break;
            if (errno != EEXIST)
                return ApplyOutcome::kBackupFailed;
        }
        FileStep();
    }
    if (::renameat(folder, staged.c_str(), folder, installed.c_str()) != 0)
        return ApplyOutcome::kMoveFailed;
    FileStep();
    if (::fsync(folder) != 0)
        DebugLog("updater: could not flush the folder after replacing %s", installed.c_str());
    return ApplyOutcome::kReplaced;
}

ApplyOutcome ApplyStagedFile(const std::string& installed, const std::string& staged,
                             const std::string& stamp) {
    const std::string folder = FolderOfPath(installed);
    if (folder != FolderOfPath(staged))
        return ApplyOutcome::kMoveFailed;
    const FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return ApplyOutcome::kNoStagedFile;
    const auto name = [&](const std::string& path) {
        return path.substr(folder.empty() ? 0 : folder.size() + 1);
    };
    return ApplyStagedFileAt(fd.get(), name(installed), name(staged), stamp);
}

bool WriteFileComplete(const std::string& path, std::string_view bytes, bool& createFailed) {
    createFailed = false;
    const std::string temporary = path + ".download";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        createFailed = true;
        return false;
    }
    const bool written = WriteWhole(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string DownloadTemporaryName(const std::string& name) {
    return name + ".download";
}

StreamedFile::StreamedFile(int folder, std::string name)
    : folder_(folder), name_(std::move(name)), temporary_(DownloadTemporaryName(name_)) {}

StreamedFile::~StreamedFile() {
    Abort();
}

bool StreamedFile::Open() {
    Abort();
    ::unlinkat(folder_, temporary_.c_str(), 0);
    fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    size_ = 0;
    failed_ = fd_ < 0;
    return fd_ >= 0;
}

bool StreamedFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    failed_ = !WriteWhole(fd_, std::string_view(data, size));
    size_ += size;
    return !failed_;
}

bool StreamedFile::Commit() {
    if (fd_ < 0)
        return false;
    const bool written = !failed_ && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed || ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        return false;
    }
    ::fsync(folder_);
    return true;
}

void StreamedFile::Abort() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlinkat(folder_, temporary_.c_str(), 0);
}

}  // namespace orvane::updater
