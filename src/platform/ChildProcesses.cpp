#include "platform/ChildProcesses.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orvane {
namespace {

// The parent in /proc/<pid>/stat (the field after the state, behind the command's closing bracket);
// -1 for a process that has ended and waits to be reaped.
pid_t LiveParentOf(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return -1;
    char text[512];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');
    char state = 0;
    int parent = -1;
    if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &parent) != 2 || state == 'Z')
        return -1;
    return parent;
}

void Reap(std::vector<pid_t>& pids) {
    std::erase_if(pids, [](pid_t pid) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void EndAtExit() {
    EndDescendants();
}

}  // namespace

bool AdoptDescendants() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(EndAtExit);
    }
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name))
            continue;
        if (LiveParentOf(name) == self)
            children.push_back(static_cast<pid_t>(std::atoi(name)));
    }
    ::closedir(proc);
    return children;
}

int EndDescendants(int graceMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point killAt = Clock::now() + std::chrono::milliseconds(graceMs);
    // Bounded even if something keeps starting processes: a second grace after the SIGKILLs.
    const Clock::time_point giveUp = killAt + std::chrono::milliseconds(graceMs);
    std::vector<pid_t> ending;
    int ended = 0;
    bool killing = false;
    while (Clock::now() < giveUp) {
        // New children: the first ones, and descendants that came back when their parent ended.
        for (pid_t pid : ChildProcesses()) {
            if (std::find(ending.begin(), ending.end(), pid) != ending.end())
                continue;
            ending.push_back(pid);
            ++ended;
            ::kill(pid, killing ? SIGKILL : SIGTERM);
        }
        Reap(ending);
        if (ending.empty() && ChildProcesses().empty())
            break;
        if (!killing && Clock::now() >= killAt) {
            killing = true;
            for (pid_t pid : ending)
                ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ended;
}

}  // namespace orvane
