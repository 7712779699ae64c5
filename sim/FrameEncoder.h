// The podium PC's remote-control frames encoded as the pad remote decodes them: the JPEG strip of
// the listed tiles of a picture in a tile frame block, deflated into a compressed-frame packet, all
// through protocol/TileCodec.
//
// Thread: the classroom's main thread; one encoder per podium PC connection (it keeps its buffers
// from frame to frame). The picture and the tile list are the podium PC's own.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/TileCodec.h"
#include "protocol/TileJpeg.h"
#include "sim/FrameGeometry.h"

namespace orvane::sim {

// What encoding one frame took.
struct FrameCost {
    std::size_t jpegBytes = 0;
    std::size_t blockBytes = 0;
    long long encodeMicros = 0;  // strip, JPEG, block and deflate
};

class FrameEncoder {
  public:
    explicit FrameEncoder(int jpegQuality);
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // The JPEG strip of the listed tiles of `picture` (valid until the next call); empty when the
    // encoder fails, the list is empty or the picture is smaller than the grid. A tile outside the
    // grid goes out black.
    std::span<const std::uint8_t> EncodeStrip(const QImage& picture, const FrameGeometry& geometry,
                                              const std::vector<std::int32_t>& tiles);

    // The compressed-frame packet of frame `frame` with the listed tiles; kind 0 when the strip
    // cannot be made (as above) or deflating fails.
    CPacket Encode(const QImage& picture, const FrameGeometry& geometry, int frame,
                   const std::vector<std::int32_t>& tiles, FrameCost* cost = nullptr);

  private:
    std::unique_ptr<TileJpegEncoder> jpeg_;
    std::vector<std::int32_t> inGrid_;
    std::vector<std::uint8_t> strip_;
    std::vector<std::uint8_t> block_;
    TileDeflater deflater_;
};

}  // namespace orvane::sim
