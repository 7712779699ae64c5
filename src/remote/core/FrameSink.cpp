#include "remote/core/FrameSink.h"

#include <libdeflate.h>

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "protocol/TileFrameBlock.h"
#include "protocol/TileJpeg.h"
#include "util/Checks.h"

namespace orvane {

namespace {

// The widest picture a JPEG can hold (its header keeps each side in 16 bits): a strip wider than
// this cannot come from a real podium PC.
constexpr long long kMaxJpegSide = 65535;
// The first inflate buffer; it doubles up to a frame's announced length and never shrinks.
constexpr std::size_t kFirstBlockCapacity = 256 * 1024;
constexpr std::uint32_t kBlack = 0xFF000000u;

}  // namespace

// Everything the receive thread keeps from frame to frame, so that a steady stream of frames
// allocates nothing: the inflater, the inflated block, the parsed index list, the JPEG decoder
// and the decoded strip. Buffers only grow; the largest frame so far fixes their sizes.
class CFrameSink::Buffers {
  public:
    Buffers() : inflater_(libdeflate_alloc_decompressor()) {}
    ~Buffers() {
        if (inflater_)
            libdeflate_free_decompressor(inflater_);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    // Inflates the packet's block (a zlib stream) into `block`. False for an announced length
    // outside 1..kMaxFrameBlockLength, data that does not inflate, and data that would inflate past
    // the announced length. The buffer grows with the data actually inflated, not with the
    // announced length, so a large announcement alone allocates nothing.
    bool Inflate(const CPacket& packet) {
        blockLength = 0;
        if (!inflater_ || packet.value <= 0 || packet.value > kMaxFrameBlockLength)
            return false;
        // One byte beyond the announced length tells "exactly the announced length" from "more".
        const std::size_t limit = static_cast<std::size_t>(packet.value) + 1;
        if (block.empty())
            block.resize(std::min(limit, kFirstBlockCapacity));
        for (;;) {
            const std::size_t room = std::min(block.size(), limit);
            std::size_t produced = 0;
            const auto result = libdeflate_zlib_decompress(inflater_, packet.data.data(), packet.data.size(),
                                                           block.data(), room, &produced);
            if (result == LIBDEFLATE_SUCCESS) {
                if (produced >= limit)
                    return false;  // more than announced
                blockLength = produced;
                return true;
            }
            // Too little room: grow (the first frames only) and inflate again from the start.
            if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit)
                return false;
            block.resize(std::min(limit, block.size() * 2));
        }
    }

    // Room for a strip of `width` x `height` BGRA pixels, rows width * 4 bytes apart.
    std::uint8_t* Strip(std::size_t width, std::size_t height) {
        const std::size_t bytes = width * height * 4;
        if (strip.size() < bytes)
            strip.resize(bytes);
        return strip.data();
    }

    std::vector<std::uint8_t> block;
    std::size_t blockLength = 0;
    TileFrameView view;
    std::vector<std::uint8_t> strip;
    TileJpegDecoder decoder;
    std::atomic<bool> applying{false};

  private:
    libdeflate_decompressor* inflater_;
};

CFrameSink::CFrameSink(const CRHInfo& rh) : rh_(rh), buffers_(std::make_unique<Buffers>()) {}

CFrameSink::~CFrameSink() = default;

void CFrameSink::FollowFrameSize() {
    const QSize size = rh_.FrameSize();
    {
        std::lock_guard guard(lock_);
        if (size.isEmpty() || picture_.size() == size)
            return;
    }
    // Allocated and cleared outside the lock; the painter waits only for the swap.
    QImage fresh(size, QImage::Format_RGB32);
    if (fresh.isNull())
        return;
    fresh.fill(kBlack);
    std::lock_guard guard(lock_);
    picture_.swap(fresh);
    ++generation_;
    // `fresh` (the former picture) is freed after the lock is released.
}

CFrameSink::Result CFrameSink::Apply(const CPacket& frame) {
    Buffers& b = *buffers_;
    // One receive thread at a time: two callers at once would share the buffers.
    ORVANE_CHECK(!b.applying.exchange(true));
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release{b.applying};

    if (frame.kind != PacketKind::kCompressedFrame)
        return Result::kDropped;
    FollowFrameSize();

    // The grid: the record's tile size over its monitor rectangle (over the picture while no
    // monitor was reported). Nothing is divided by a tile side or a row length of 0.
    const RemoteHostGeometry geometry = rh_.Snapshot();
    const long long tileWidth = geometry.tileWidth;
    const long long tileHeight = geometry.tileHeight;
    const QSize pictureSize = geometry.frameSize;
    if (tileWidth <= 0 || tileHeight <= 0 || pictureSize.isEmpty())
        return Result::kDropped;
    const MonitorRect monitor = geometry.monitor;
    long long gridWidth = monitor.width(), gridHeight = monitor.height();
    if (gridWidth <= 0 || gridHeight <= 0) {
        gridWidth = pictureSize.width();
        gridHeight = pictureSize.height();
    }
    const long long perRow = gridWidth / tileWidth;
    const long long rows = gridHeight / tileHeight;
    if (perRow <= 0 || rows <= 0)
        return Result::kDropped;
    // Edges from the network reach 2^32 on each side: the product is taken only when it fits.
    const auto tileCount = static_cast<std::int32_t>(
        perRow > INT32_MAX / rows ? INT32_MAX : std::min<long long>(perRow * rows, INT32_MAX));

    if (!b.Inflate(frame) ||
        !ParseTileFrameBlock(std::span<const std::uint8_t>(b.block.data(), b.blockLength), tileCount, b.view))
        return Result::kDropped;

    // The strip: count tiles side by side. A strip a JPEG cannot hold, or larger than the whole
    // picture, belongs to no real frame of this picture (indices listed twice, a grid from a
    // monitor far larger than the picture).
    const long long count = static_cast<long long>(b.view.indices.size());
    const long long stripWidth = count * tileWidth;
    if (count > tileCount || stripWidth > kMaxJpegSide || tileHeight > kMaxJpegSide ||
        stripWidth * tileHeight > static_cast<long long>(pictureSize.width()) * pictureSize.height())
        return Result::kDropped;
    const int width = static_cast<int>(stripWidth), height = static_cast<int>(tileHeight);
    std::uint8_t* strip = b.Strip(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    const int pitch = width * 4;
    Result result = Result::kApplied;
    if (!b.decoder.Decode(b.view.jpeg, width, height, strip, pitch)) {
        // Its tiles are painted black; the frame is still acknowledged.
        std::fill_n(reinterpret_cast<std::uint32_t*>(strip), static_cast<std::size_t>(width) * height,
                    kBlack);
        result = Result::kBlackTiles;
    }

    std::lock_guard guard(lock_);
    // The picture follows FrameSize() and is only replaced under this lock, but the size may have
    // changed since it was read above: clip to the picture as it is now.
    const long long pictureWidth = picture_.width(), pictureHeight = picture_.height();
    const std::size_t pictureStride = static_cast<std::size_t>(picture_.bytesPerLine());
    std::uint8_t* pictureBits = picture_.bits();
    for (long long i = 0; i < count; ++i) {
        const long long index = b.view.indices[static_cast<std::size_t>(i)];
        const long long x = (index % perRow) * tileWidth;
        const long long y = (index / perRow) * tileHeight;
        if (x >= pictureWidth || y >= pictureHeight)
            continue;
        const std::size_t rowBytes = static_cast<std::size_t>(std::min(tileWidth, pictureWidth - x)) * 4;
        const long long tileRows = std::min(tileHeight, pictureHeight - y);
        const std::uint8_t* from = strip + i * tileWidth * 4;
        std::uint8_t* to =
            pictureBits + static_cast<std::size_t>(y) * pictureStride + static_cast<std::size_t>(x) * 4;
        for (long long row = 0; row < tileRows; ++row) {
            std::memcpy(to, from, rowBytes);
            from += pitch;
            to += pictureStride;
        }
    }
    ++generation_;
    return result;
}

void CFrameSink::Paint(QPainter& painter, const QRect& target) const {
    std::lock_guard guard(lock_);
    if (picture_.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, picture_);
    painter.restore();
}

QImage CFrameSink::Snapshot() const {
    std::lock_guard guard(lock_);
    // A deep copy: sharing the picture would make the next frame copy it before writing.
    return picture_.copy();
}

QSize CFrameSink::Size() const {
    std::lock_guard guard(lock_);
    return picture_.size();
}

std::uint64_t CFrameSink::Generation() const {
    std::lock_guard guard(lock_);
    return generation_;
}

}  // namespace orvane
