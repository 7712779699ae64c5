#include "updater/SelfReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/Files.h"
#include "util/LocalTime.h"

namespace orvane::updater {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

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
    s += "if [ -f \"$staged\" ]; then\n";
    s += "  tries=0\n";
    s += "  until mv -f -- \"$staged\" \"$exe\"; do\n";
    s += "    tries=$((tries + 1))\n";
    s += "    [ \"$tries\" -ge " + std::to_string(kScriptMoveTries) + " ] && break\n";
    s += "    sleep 0.1\n";
    s += "  done\n";
    s += "fi\n";
    s += "(cd -- \"$dir\" && exec \"$exe\") &\n";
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
    ::chmod(paths.staged.c_str(), mode | 0100);
    ::unlink(paths.script.c_str());
    const int fd = ::open(paths.script.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        error = "create";
        return false;
    }
    const bool ok = WriteAll(fd, BuildUpdateScript(paths, oldPid));
    if (::close(fd) != 0 || !ok) {
        error = "write";
        return false;
    }
    return true;
}

std::string BackupStamp() {
    return "_" + DateStamp(LocalTimeNow()) + "_";
}

std::string ChooseBackupPath(const std::string& installed, const std::string& stamp,
                             const std::function<bool(const std::string&)>& exists) {
    for (int n = 1; n <= 99; ++n) {
        std::string candidate = installed + stamp + std::to_string(n);
        if (!exists(candidate))
            return candidate;
    }
    return {};
}

ApplyOutcome ApplyStagedFile(const std::string& installed, const std::string& staged,
                             const std::string& stamp) {
    struct stat stagedStat {};
    if (::lstat(staged.c_str(), &stagedStat) != 0 || !S_ISREG(stagedStat.st_mode))
        return ApplyOutcome::kNoStagedFile;
    struct stat old {};
    const bool haveInstalled = ::stat(installed.c_str(), &old) == 0;
    if (haveInstalled)
        ::chmod(staged.c_str(), old.st_mode & 07777);
    std::string backup;
    if (haveInstalled) {
        backup = ChooseBackupPath(installed, stamp, Exists);
        // With every backup of the day taken the new file replaces the old one in place.
        if (!backup.empty() && ::rename(installed.c_str(), backup.c_str()) != 0)
            return ApplyOutcome::kBackupFailed;
    }
    if (::rename(staged.c_str(), installed.c_str()) != 0) {
        if (!backup.empty())
            ::rename(backup.c_str(), installed.c_str());
        return ApplyOutcome::kMoveFailed;
    }
    return ApplyOutcome::kReplaced;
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
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

StreamedFile::StreamedFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".download") {}

StreamedFile::~StreamedFile() {
    Abort();
}

bool StreamedFile::Open() {
    Abort();
    ::unlink(temporary_.c_str());
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    size_ = 0;
    failed_ = fd_ < 0;
    return fd_ >= 0;
}

bool StreamedFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    failed_ = !WriteAll(fd_, std::string_view(data, size));
    size_ += size;
    return !failed_;
}

bool StreamedFile::Commit() {
    if (fd_ < 0)
        return false;
    const bool written = !failed_ && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        return false;
    }
    return true;
}

void StreamedFile::Abort() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
}

}  // namespace orvane::updater
