#include "util/Checks.h"

#include <cstdio>
#include <cstdlib>

namespace orvane {

void CheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace orvane
