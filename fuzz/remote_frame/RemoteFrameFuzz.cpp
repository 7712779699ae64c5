// Remote control's receive path for screen frames: bytes from the podium PC become a compressed-frame
// packet and go through the frame sink (inflate, block, JPEG strip, tiles into the picture).
//
// Input: a mode byte; the frame width and height, tile width and height (16-bit little-endian, the
// tile sides signed); a geometry byte (bit 0: the monitor was reported, bit 1: the monitor is twice
// the picture's width); then, by mode bit 0, either a kind-12 packet payload as it arrives (value,
// length, frame number, deflated data) or an uncompressed tile frame block the harness deflates,
// so that mutations reach the block and the JPEG behind zlib.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocol/Packet.h"
#include "protocol/TileFrameBlock.h"
#include "remote/core/FrameSink.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 10;
    if (size < kHead)
        return 0;
    const bool rawPacket = (data[0] & 1) == 0;
    // Pictures up to 1024 x 1024 keep runs quick; the record's own caps have unit tests.
    const int width = 1 + U16(data + 1) % 1024, height = 1 + U16(data + 3) % 1024;
    const auto tileWidth = static_cast<std::int16_t>(U16(data + 5));
    const auto tileHeight = static_cast<std::int16_t>(U16(data + 7));
    const std::uint8_t geometry = data[9];

    orvane::CRHInfo rh;
    Require(rh.SetFrameSize(width, height));
    rh.SetTileSize(tileWidth, tileHeight);
    if (geometry & 1)
        rh.SetMonitor({0, 0, (geometry & 2) ? 2 * width : width, height});

    orvane::CPacket packet;
    const std::uint8_t* rest = data + kHead;
    const std::size_t restSize = size - kHead;
    if (rawPacket) {
        std::vector<std::uint8_t> body(1 + restSize);
        body[0] = static_cast<std::uint8_t>(orvane::PacketKind::kCompressedFrame);
        if (restSize)
            std::memcpy(body.data() + 1, rest, restSize);
        if (!orvane::CPacket::ParseBody(body.data(), body.size(), packet))
            return 0;
        // Keep the announced length small enough for quick runs; the cap itself has unit tests.
        if (packet.value > (1 << 22))
            packet.value = 1 << 22;
    } else {
        packet = orvane::MakeFramePacket(std::span<const std::uint8_t>(rest, restSize), 1);
    }

    orvane::CFrameSink sink(rh);
    sink.FollowFrameSize();
    Require(sink.Size() == QSize(width, height));
    // Twice: the second frame runs on the buffers the first one left.
    for (int round = 0; round < 2; ++round) {
        const auto before = sink.Generation();
        const auto result = sink.Apply(packet);
        Require(sink.Generation() == before + (result == orvane::CFrameSink::Result::kDropped ? 0 : 1));
        Require(sink.Size() == QSize(width, height));
    }
    return 0;
}
