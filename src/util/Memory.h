// Process-wide allocator settings. Call once at start, on the main thread, before other threads run.
#pragma once

namespace orvane {

// Frame packets (up to 16 MiB) are allocated and freed many times a second. By default glibc maps
// each large block afresh and returns it on free, so every frame faults its pages in again (about
// 256 faults a MiB). This keeps blocks of up to 32 MiB on the heap and the heap's top from being
// trimmed below 64 MiB, so a freed frame buffer serves the next one already mapped. Two allocator arenas
// at most: each arena keeps its freed frame buffers the same way, and with one per thread that ever
// allocated (glibc's default, up to 8 per core) every feature's threads leave their own ~24 MiB behind
// (measured by the soak run: 149 MiB resident when it levels off, 83 MiB with two arenas).
void KeepFrameBuffersMapped();

}  // namespace orvane
