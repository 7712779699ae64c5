#include "util/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/DebugLog.h"
#include "util/Decimal.h"
#include "util/Files.h"

namespace orvane {
namespace {

constexpr std::string_view kTemporaryMarker = ".orvane-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::atomic<long> g_fileSteps{0};
std::atomic<unsigned> g_temporaries{0};

long StopStep() {
    static const long step = [] {
        const char* text = std::getenv("ORVANE_STOP_AT_FILE_STEP");
        return text ? static_cast<long>(*ParseDecimal(text, 0, LONG_MAX, DecimalRule::kLeading)) : 0L;
    }();
    return step;
}

// The temporary's name for `path` (a name, or a relative or absolute path): the last component gets
// the marker, the folder part stays.
std::string TemporaryFor(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                             : path.substr(0, slash + 1));
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return folder + "." + std::string(name) + std::string(kTemporaryMarker) + std::to_string(::getpid()) +
           "-" + std::to_string(g_temporaries.fetch_add(1) + 1) + std::string(kTemporarySuffix);
}

bool LinksRefused(int error) {
    return error == EPERM || error == EMLINK || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP ||
           error == ENOSYS;
}

bool RenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return false;
    ::unlinkat(fromFolder, from, 0);
    return true;
}

bool CopyAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    const int in = ::openat(fromFolder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    const std::string temporary = TemporaryFor(to);
    const int out = ::openat(toFolder, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteWhole(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (ok && RenameNoReplaceAt(toFolder, temporary.c_str(), toFolder, to.c_str()))
        return true;
    const int saved = errno;
    ::unlinkat(toFolder, temporary.c_str(), 0);
    errno = saved;
    return false;
}

}  // namespace

bool WriteWhole(int fd, std::string_view bytes) {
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

void FileStep() {
    const long step = g_fileSteps.fetch_add(1) + 1;
    if (StopStep() > 0 && step == StopStep()) {
        DebugLog("file step %ld: stopping for the test", step);
        ::raise(SIGSTOP);
    }
}

mode_t CurrentUmask() {
    std::string status;
    ReadRegularFile("/proc/self/status", 1 << 16, status);
    const std::size_t at = status.find("Umask:");
    if (at == std::string::npos)
        return 022;
    return static_cast<mode_t>(std::strtol(status.c_str() + at + 6, nullptr, 8) & 0777);
}

std::string OwnTemporaryPath(const std::string& folder, std::string_view name) {
    return TemporaryFor(folder + "/" + std::string(name));
}

bool IsOwnTemporaryName(std::string_view name, pid_t& pid) {
    if (name.size() < 2 || name.front() != '.' || name.size() <= kTemporarySuffix.size() ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return false;
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker < 2)
        return false;
    const std::string_view numbers = name.substr(marker + kTemporaryMarker.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size() || dash > 9)
        return false;
    const std::optional<std::int64_t> value = ParseDecimal(numbers.substr(0, dash), 1, INT32_MAX);
    if (!value || !ParseDecimal(numbers.substr(dash + 1), 0, INT64_MAX))
        return false;
    pid = static_cast<pid_t>(*value);
    return true;
}

int RemoveStaleTemporaries(const std::string& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(::dup(dirFd));
    int removed = 0;
    if (dir) {
        while (const dirent* entry = ::readdir(dir)) {
            pid_t pid = 0;
            if (!IsOwnTemporaryName(entry->d_name, pid))
                continue;
            // A writer that still runs may be using it (its own process included).
            if (::kill(pid, 0) == 0 || errno != ESRCH)
                continue;
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
                DebugLog("removed %s/%s, left by an ended process", folder.c_str(), entry->d_name);
                ++removed;
            }
        }
        ::closedir(dir);
    }
    ::close(dirFd);
    return removed;
}

bool SyncFolderOf(const std::string& path) {
    std::string folder = FolderOfPath(path);
    if (folder.empty())
        folder = path.rfind('/', 0) == 0 ? "/" : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool LinkOrCopyAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0)
        return true;
    if (!LinksRefused(errno))
        return false;
    return CopyAt(fromFolder, from, toFolder, to);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                           const std::string& backup, std::string* error) {
    auto fail = [&](const char* step) {
        if (error)
            *error = step;
        return false;
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail("not a regular file");
    const std::string temporary = TemporaryFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("create");
    FileStep();
    bool ok = WriteWhole(fd, bytes) && ::fchmod(fd, mode & 07777) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail("write");
    }
    FileStep();
    if (!backup.empty()) {
        if (!LinkOrCopyAt(AT_FDCWD, path, AT_FDCWD, backup)) {
            ::unlink(temporary.c_str());
            return fail("backup");
        }
        FileStep();
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return fail("rename");
    }
    FileStep();
    // The new file is in place; a folder that cannot be flushed only loses the durability of the rename.
    if (!SyncFolderOf(path))
        DebugLog("could not flush the folder of %s", path.c_str());
    return true;
}

}  // namespace orvane
