// JPEG strips from the podium PC: the decoder reads the header, and decodes only into a strip of
// exactly the promised size (capped, as a receiver's strip is).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/TileJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orvane::TileJpegDecoder decoder;
    static std::vector<std::uint8_t> strip;
    const std::span<const std::uint8_t> jpeg(data, size);
    int width = 0, height = 0;
    if (!decoder.ReadSize(jpeg, width, height))
        return 0;
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > 4096LL * 1024)
        return 0;
    strip.resize(static_cast<std::size_t>(width) * height * 4);
    decoder.Decode(jpeg, width, height, strip.data(), width * 4);
    // A wrong expected size is refused before anything is written.
    if (decoder.Decode(jpeg, width + 1, height, strip.data(), (width + 1) * 4))
        std::abort();
    return 0;
}
