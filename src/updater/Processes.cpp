#include "updater/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/SingleInstance.h"

namespace orvane::updater {
namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string Canonical(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

}  // namespace

bool IsProcessRunning(const std::string& name, const std::string& dir) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    const std::string folder = Canonical(dir);
    const uid_t me = ::geteuid();
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        const char* id = entry->d_name;
        if (*id < '0' || *id > '9')
            continue;
        const std::string base = std::string("/proc/") + id;
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        char target[PATH_MAX];
        const ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;  // ended (a zombie has no executable) or not ours to look at
        std::string exe(target, static_cast<std::size_t>(n));
        // An executable replaced while it runs still counts as the program it was.
        static const std::string kDeleted = " (deleted)";
        if (exe.size() > kDeleted.size() &&
            exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            exe.resize(exe.size() - kDeleted.size());
        const std::size_t slash = exe.rfind('/');
        if (slash == std::string::npos)
            continue;
        if (exe.substr(0, slash) == folder && EqualsIgnoringCase(exe.substr(slash + 1), name)) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir) {
    // Everything the children use is prepared before fork: after it only async-signal-safe calls.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(workingDir.c_str()) == 0)
            ::execv(argv[0], argv.data());
        const int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The exec closes the pipe (close-on-exec) without a word; a failed exec reports its error.
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::string UpdaterInstanceKey(const std::string& dir) {
    return SingleInstanceLock::KeyForExecutable(Canonical(dir) + "/TavelonUpdaterR") + ":u" +
           std::to_string(static_cast<unsigned long>(::geteuid()));
}

}  // namespace orvane::updater
