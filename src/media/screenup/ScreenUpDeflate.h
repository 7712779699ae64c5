// The deflate of a screen-up frame block: a zlib-format stream that the podium PC's uncompress
// reads. Two engines, measured against each other in bench/screenup: zlib's compress2 at level 9
// and libdeflate's zlib format at level 9, which is at least as small and about twice as fast on
// screen frames. One object per capture thread; the output buffer is made once and only grows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace orvane {

class ScreenUpDeflate {
  public:
    enum class Engine { kZlib, kLibdeflate };

    explicit ScreenUpDeflate(Engine engine = kDefaultEngine, int level = -1);
    ~ScreenUpDeflate();
    ScreenUpDeflate(const ScreenUpDeflate&) = delete;
    ScreenUpDeflate& operator=(const ScreenUpDeflate&) = delete;

    // The zlib stream of `block`, valid until the next call; empty when compression failed.
    std::span<const std::uint8_t> Compress(std::span<const std::uint8_t> block);

    // The engine screen up uses (the faster one of equal or smaller output, see bench/screenup).
    static constexpr Engine kDefaultEngine = Engine::kLibdeflate;
    static constexpr int kZlibLevel = 9;
    static constexpr int kLibdeflateLevel = 9;

  private:
    Engine engine_;
    int level_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<std::uint8_t> out_;
};

}  // namespace orvane
