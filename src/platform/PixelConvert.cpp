#include "platform/PixelConvert.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_PIXEL_X86 1
#endif

namespace orvane {
namespace {

// Pictures at least this large are written around the caches (non-temporal stores), as memcpy does
// with blocks of this size: the encoder reads the picture long after it is written, and a 1080p
// picture does not stay in the caches anyway.
constexpr std::size_t kStreamFrom = std::size_t(1) << 20;

// One pixel R <-> B, the scalar way (heads and tails of rows).
inline void SwapPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t p;
        std::memcpy(&p, from + i * 4, 4);
        p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        std::memcpy(to + i * 4, &p, 4);
    }
}

// A run of `pixels` pixels with R and B swapped. Each variant handles the whole run.
using SwapRun = void (*)(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, bool stream);

#if defined(ORVANE_PIXEL_X86)

// SSE2 (every x86-64): masks and shifts, four pixels at a time.
void SwapRunSse2(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, bool) {
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    std::size_t x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 4));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(p, greenAlpha),
                                             _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low),
                                                          _mm_slli_epi32(_mm_and_si128(p, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), swapped);
    }
    SwapPixels(from + x * 4, to + x * 4, pixels - x);
}

// AVX2: one byte shuffle per eight pixels; with `stream`, aligned non-temporal stores after a head
// that brings the destination to a 32-byte boundary.
__attribute__((target("avx2"))) void SwapRunAvx2(const std::uint8_t* from, std::uint8_t* to,
                                                 std::size_t pixels, bool stream) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3,
                                           6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    std::size_t x = 0;
    if (stream) {
        // The destination is 4-byte aligned (whole pixels) in every buffer the callers pass.
        const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(to) & 31;
        std::size_t head = misaligned == 0 ? 0 : (32 - misaligned) / 4;
        if ((misaligned & 3) != 0)
            stream = false;
        if (stream) {
            head = head < pixels ? head : pixels;
            SwapPixels(from, to, head);
            x = head;
            for (; x + 16 <= pixels; x += 16) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x * 4));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x * 4 + 32));
                _mm256_stream_si256(reinterpret_cast<__m256i*>(to + x * 4), _mm256_shuffle_epi8(a, order));
                _mm256_stream_si256(reinterpret_cast<__m256i*>(to + x * 4 + 32),
                                    _mm256_shuffle_epi8(b, order));
            }
        }
    }
    for (; x + 8 <= pixels; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x * 4), _mm256_shuffle_epi8(p, order));
    }
    SwapPixels(from + x * 4, to + x * 4, pixels - x);
}

// SSSE3: the same byte shuffle, four pixels at a time.
__attribute__((target("ssse3"))) void SwapRunSsse3(const std::uint8_t* from, std::uint8_t* to,
                                                   std::size_t pixels, bool) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    std::size_t x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), _mm_shuffle_epi8(p, order));
    }
    SwapPixels(from + x * 4, to + x * 4, pixels - x);
}

#endif

void SwapRunPlain(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, bool) {
    SwapPixels(from, to, pixels);
}

SwapRun Choose(PixelPath path) {
#if defined(ORVANE_PIXEL_X86)
    switch (path) {
        case PixelPath::kBest:
            if (__builtin_cpu_supports("avx2"))
                return SwapRunAvx2;
            if (__builtin_cpu_supports("ssse3"))
                return SwapRunSsse3;
            return SwapRunSse2;
        case PixelPath::kAvx2:
            return __builtin_cpu_supports("avx2") ? SwapRunAvx2 : nullptr;
        case PixelPath::kSsse3:
            return __builtin_cpu_supports("ssse3") ? SwapRunSsse3 : nullptr;
        case PixelPath::kSse2:
            return SwapRunSse2;
        case PixelPath::kPlain:
            return SwapRunPlain;
    }
    return nullptr;
#else
    return path == PixelPath::kBest || path == PixelPath::kPlain ? SwapRunPlain : nullptr;
#endif
}

}  // namespace

bool PixelPathAvailable(PixelPath path) {
    return Choose(path) != nullptr;
}

bool ConvertToBgra(PixelPath path, PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                   int dstPitch, int width, int height) {
    // Chosen once: the processor does not change under a running program.
    static const SwapRun best = Choose(PixelPath::kBest);
    const SwapRun swapRun = path == PixelPath::kBest ? best : Choose(path);
    if (swapRun == nullptr)
        return false;
    if (width <= 0 || height <= 0)
        return true;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const bool swap = order == PixelOrder::kRgbx || order == PixelOrder::kRgba;
    if (!swap && srcPitch == dstPitch) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcPitch) * (height - 1) + rowBytes);
        return true;
    }
    const bool stream = rowBytes * static_cast<std::size_t>(height) >= kStreamFrom;
    if (swap && srcPitch == dstPitch && static_cast<std::size_t>(srcPitch) == rowBytes) {
        // One run over the whole picture: no row ends to stop at.
        swapRun(src, dst, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), stream);
    } else {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = src + static_cast<std::size_t>(y) * srcPitch;
            std::uint8_t* to = dst + static_cast<std::size_t>(y) * dstPitch;
            if (swap)
                swapRun(from, to, static_cast<std::size_t>(width), stream);
            else
                std::memcpy(to, from, rowBytes);
        }
    }
#if defined(ORVANE_PIXEL_X86)
    // Non-temporal stores are weakly ordered: the picture is complete before the caller hands it on.
    if (stream)
        _mm_sfence();
#endif
    return true;
}

void ConvertToBgra(PixelOrder order, const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                   int width, int height) {
    ConvertToBgra(PixelPath::kBest, order, src, srcPitch, dst, dstPitch, width, height);
}

}  // namespace orvane
