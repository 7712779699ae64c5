#include "platform/PixelConvert.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

void ConvertToBgra(PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                   int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const bool swap = order == PixelOrder::kRgbx || order == PixelOrder::kRgba;
    if (!swap && srcPitch == dstPitch) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcPitch) * (height - 1) + rowBytes);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = src + static_cast<std::size_t>(y) * srcPitch;
        std::uint8_t* to = dst + static_cast<std::size_t>(y) * dstPitch;
        if (!swap) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        // R and B trade places, four pixels at a time where SSE2 is there (every x86-64).
        int x = 0;
#if defined(__SSE2__)
        const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
        const __m128i low = _mm_set1_epi32(0xFF);
        for (; x + 4 <= width; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 4));
            const __m128i swapped = _mm_or_si128(_mm_and_si128(p, greenAlpha),
                                                 _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low),
                                                              _mm_slli_epi32(_mm_and_si128(p, low), 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), swapped);
        }
#endif
        for (; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, from + x * 4, 4);
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            std::memcpy(to + x * 4, &p, 4);
        }
    }
}

}  // namespace orvane
