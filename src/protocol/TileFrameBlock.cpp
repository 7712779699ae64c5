#include "protocol/TileFrameBlock.h"

#include "protocol/WireIO.h"

namespace orvane {

void BuildTileFrameBlock(std::span<const std::int32_t> indices, std::span<const std::uint8_t> jpeg,
                         std::vector<std::uint8_t>& out) {
    out.clear();
    const std::size_t length = 12 + 4 * indices.size() + jpeg.size();
    out.reserve(length);
    wire::Writer w(out);
    w.I32(static_cast<std::int32_t>(length));
    w.I32(static_cast<std::int32_t>(indices.size()));
    for (auto index : indices)
        w.I32(index);
    w.I32(static_cast<std::int32_t>(jpeg.size()));
    w.Bytes(jpeg.data(), jpeg.size());
}

bool ParseTileFrameBlock(std::span<const std::uint8_t> block, std::int32_t tileCount, TileFrameView& out) {
    wire::Reader r(block.data(), block.size());
    std::int32_t declaredLength = 0;
    std::uint32_t count = 0;
    // The count must leave room for its indices and the JPEG length field after them.
    if (!r.I32(declaredLength) || !r.U32(count) || count == 0 || r.remaining() < 4 ||
        count > (r.remaining() - 4) / 4)
        return false;
    const std::uint8_t* indexStart = r.position();
    wire::Reader indexReader(indexStart, 4 * std::size_t{count});
    r.Skip(4 * std::size_t{count});
    std::int32_t jpegLength = -1;
    r.I32(jpegLength);
    if (jpegLength < 0 || static_cast<std::size_t>(jpegLength) > r.remaining())
        return false;
    // Checked before `out` is touched; then read again into its list, which keeps its storage.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t index = -1;
        indexReader.I32(index);
        if (index < 0 || index >= tileCount)
            return false;
    }
    wire::Reader again(indexStart, 4 * std::size_t{count});
    out.indices.resize(count);
    for (auto& index : out.indices)
        again.I32(index);
    out.jpeg = std::span<const std::uint8_t>(r.position(), static_cast<std::size_t>(jpegLength));
    return true;
}

int TileSideFor(int screenSide) {
    int side = screenSide;
    while (side >= 200 && side % 2 == 0)
        side /= 2;
    return side;
}

}  // namespace orvane
