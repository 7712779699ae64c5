// Waiting, at the end of a test program, for the threads a library started to be gone.
//
// Qt's thread pool and event threads are detached: waiting on them returns once their work has
// ended, while the thread itself may still be tearing down. LeakSanitizer's end-of-process check
// stops every thread and reads its stack; a thread caught half torn down crashes that check
// ("Tracer caught signal 11"), which fails a test that passed. Call this after the application
// object is gone and before returning from main.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace orvane::testing_support {

// The threads of this process other than the caller and Qt's D-Bus thread (which Qt keeps until
// the process ends), from /proc/self/task; 0 when that cannot be read.
inline int PassingThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        char name[32] = {};
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        if (FILE* comm = std::fopen(path.c_str(), "r")) {
            if (std::fgets(name, sizeof name, comm) == nullptr)
                name[0] = '\0';
            std::fclose(comm);
        }
        if (std::string(name) != "QDBusConnection\n")
            ++count;
    }
    closedir(tasks);
    return count > 0 ? count - 1 : 0;
}

// Returns once the passing threads are gone, or after one second.
inline void WaitForOtherThreadsToEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (PassingThreads() > 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace orvane::testing_support
