#include "util/Memory.h"

#include <malloc.h>

namespace orvane {

void KeepFrameBuffersMapped() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace orvane
