// Pixel rows of a compositor's stream into the BGRA the screen-up encoder takes. Pure copying; no
// allocation. Used by the PipeWire stream's data thread and by the benchmarks.
#pragma once

#include <cstdint>

namespace orvane {

// The 32-bit layouts a screen stream may come in (byte order in memory; x = unused).
enum class PixelOrder { kBgrx, kBgra, kRgbx, kRgba };

// Copies a `width` × `height` picture from `src` (rows `srcPitch` bytes apart) to `dst` (rows
// `dstPitch` apart) as B, G, R, A bytes. The caller has checked both buffers hold that many rows.
void ConvertToBgra(PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                   int width, int height);

}  // namespace orvane
