// Process-wide allocator settings. Call once at start, on the main thread, before other threads run.
#pragma once

namespace orvane {

// Frame packets (up to 16 MiB) are allocated and freed many times a second. By default glibc maps
// each large block afresh and returns it on free, so every frame faults its pages in again (about
// 256 faults a MiB). This keeps blocks of up to 32 MiB on the heap and the heap's top from being
// trimmed below 64 MiB, so a freed frame buffer serves the next one already mapped.
void KeepFrameBuffersMapped();

}  // namespace orvane
