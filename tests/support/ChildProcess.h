// Starting the programs a test needs (daemons, command-line tools) with an environment of the
// test's own, and ending them by their PID.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing_support {

// The null-terminated pointer list execve and posix_spawn take; valid while `texts` lives.
inline std::vector<char*> CStringList(const std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (const std::string& t : texts)
        list.push_back(const_cast<char*>(t.c_str()));
    list.push_back(nullptr);
    return list;
}

// Starts `args[0]` (a full path) with exactly `env`, input from /dev/null, output and errors
// appended to `log` (inherited when empty). A daemon dies with the test process, even when that
// one is killed (a test that times out must not leave a daemon behind).
inline pid_t SpawnChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& log = {}, bool daemon = true) {
    std::vector<char*> argv = CStringList(args), envp = CStringList(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (daemon) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        if (!log.empty()) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// SIGTERM, then SIGKILL when it has not gone within `grace`; `pid` becomes -1. The wait status
// (0 when there was no child to end).
inline int EndChild(pid_t& pid, std::chrono::milliseconds grace = std::chrono::seconds(5)) {
    if (pid <= 0)
        return 0;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + grace;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    return status;
}

// What a shell command printed on its output (empty when it could not be run).
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// A whole file as text (empty when it cannot be read).
inline std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace orvane::testing_support
