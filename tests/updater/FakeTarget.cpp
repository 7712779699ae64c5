// Stands in for the pad remote in the updater's end-to-end tests: records that it was started (its pid
// and working folder) in $ORVANE_FAKE_TARGET_LOG, then stays for $ORVANE_FAKE_TARGET_SECONDS.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main() {
    if (const char* log = std::getenv("ORVANE_FAKE_TARGET_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            char cwd[4096] = "?";
            if (!::getcwd(cwd, sizeof cwd))
                cwd[0] = '?';
            std::fprintf(f, "%d %s\n", static_cast<int>(::getpid()), cwd);
            std::fclose(f);
        }
    }
    const char* seconds = std::getenv("ORVANE_FAKE_TARGET_SECONDS");
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds ? std::atoi(seconds) * 1000 : 0));
    return 0;
}
