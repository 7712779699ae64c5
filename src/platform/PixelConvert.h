// Pixel rows of a compositor's stream into the BGRA the screen-up encoder takes. Pure copying; no
// allocation. Used by the PipeWire stream's data thread and by the benchmarks.
#pragma once

#include <cstdint>

namespace orvane {

// The 32-bit layouts a screen stream may come in (byte order in memory; x = unused).
enum class PixelOrder { kBgrx, kBgra, kRgbx, kRgba };

// Copies a `width` × `height` picture from `src` (rows `srcPitch` bytes apart) to `dst` (rows
// `dstPitch` apart, 4-byte aligned) as B, G, R, A bytes. The caller has checked both buffers hold
// that many rows. The R <-> B swap takes the fastest instructions the processor has (AVX2, SSSE3,
// SSE2), chosen once at run time; a large picture is written around the caches. Any thread; the
// buffers are the caller's for the call only.
void ConvertToBgra(PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                   int width, int height);

// The instruction paths of the swap, for tests and benchmarks that compare them: every path gives
// the same bytes.
enum class PixelPath { kBest, kAvx2, kSsse3, kSse2, kPlain };
bool PixelPathAvailable(PixelPath path);
// As above through `path`; false (nothing written) when this processor lacks it.
bool ConvertToBgra(PixelPath path, PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                   int dstPitch, int width, int height);

}  // namespace orvane
