#include "remote/core/FrameSink.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "protocol/TileCodec.h"
#include "protocol/TileFrameBlock.h"
#include "remote/core/JpegRows.h"
#include "util/Checks.h"

namespace orvane {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
// Rectangles of changed tiles kept for the view; more make the whole picture changed.
constexpr std::size_t kMaxChangedRects = 1024;
// A band of decoded rows stays this small (it stays in the cache while it is copied on).
constexpr std::size_t kBandBytes = 128 * 1024;
// Rows decoded straight into the picture per hold of the lock.
constexpr int kDirectRows = 16;
// Rows of the picture copied out per hold of the lock for scaling, and the rows beyond a band's
// edges that smooth filtering reads.
constexpr long long kPaintBandBytes = 512 * 1024;
constexpr long long kFilterMargin = 2;

// A black picture whose memory comes straight from the kernel and goes back to it when the picture
// is replaced or remote control ends: the heap keeps freed blocks mapped on purpose (frame packets,
// src/util/Memory.h), which would leave a picture's megabytes resident after it is gone. The memory
// is a memory file, so the window system can draw the picture from it without a copy of its own;
// `fd` is that file's descriptor, open as long as the picture lives.
QImage MappedPicture(QSize size, int& fd) {
    const std::size_t bytes =
        static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
    fd = ::memfd_create("orvane-picture", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    void* memory = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        fd = -1;
        return {};
    }
    struct Mapping {
        void* memory;
        std::size_t bytes;
        int fd;
    };
    QImage picture(
        static_cast<uchar*>(memory), size.width(), size.height(), static_cast<qsizetype>(size.width()) * 4,
        QImage::Format_RGB32,
        [](void* info) {
            const auto* mapping = static_cast<Mapping*>(info);
            ::munmap(mapping->memory, mapping->bytes);
            ::close(mapping->fd);
            delete mapping;
        },
        new Mapping{memory, bytes, fd});
    picture.fill(kBlack);
    return picture;
}

}  // namespace

// Tiles of a strip that lie side by side in the picture: strip columns [stripX, stripX + width)
// are picture columns [x, x + width) of picture rows [y, y + rows), clipped to the picture.
struct CFrameSink::Run {
    long long stripX = 0, x = 0, y = 0, width = 0, rows = 0;
};

// Everything the receive thread keeps from frame to frame, so that a steady stream of frames
// allocates nothing: the inflater, the inflated block, the parsed index list, the JPEG decoder
// and a band of decoded rows. Buffers only grow; the largest frame so far fixes their sizes.
class CFrameSink::Buffers {
  public:
    // Room for `rows` rows of `pitch` bytes.
    std::uint8_t* Band(std::size_t pitch, std::size_t rows) {
        if (band.size() < pitch * rows)
            band.resize(pitch * rows);
        return band.data();
    }

    TileInflater inflater;
    TileFrameView view;
    std::vector<Run> runs;
    std::vector<std::uint8_t> band;  // a few rows of a strip whose tiles are not side by side
    std::vector<std::uint8_t*> rowPointers;
    JpegRows decoder{JpegRows::Upsampling::kFast};
    std::atomic<bool> applying{false};
};

CFrameSink::CFrameSink(const CRHInfo& rh) : rh_(rh), buffers_(std::make_unique<Buffers>()) {
    changed_.reserve(kMaxChangedRects);
}

CFrameSink::~CFrameSink() = default;

void CFrameSink::FollowFrameSize() {
    const QSize size = rh_.FrameSize();
    {
        std::lock_guard guard(lock_);
        if (size.isEmpty() || picture_.size() == size)
            return;
    }
    // Made and cleared outside the lock; the painter waits only for the swap.
    int fd = -1;
    QImage fresh = MappedPicture(size, fd);
    if (fresh.isNull())
        return;
    std::uint8_t* pixels = fresh.bits();
    std::lock_guard guard(lock_);
    picture_.swap(fresh);
    pixels_ = pixels;
    pictureFd_ = fd;
    ++pictureId_;
    changed_.clear();
    changedWhole_ = true;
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
    // monitor was reported).
    const RemoteHostGeometry geometry = rh_.Snapshot();
    const QSize pictureSize = geometry.frameSize;
    if (pictureSize.isEmpty())
        return Result::kDropped;
    const MonitorRect monitor = geometry.monitor;
    const bool overMonitor = monitor.width() > 0 && monitor.height() > 0;
    const TileGrid grid = TileGrid::Over(geometry.tileWidth, geometry.tileHeight,
                                         overMonitor ? monitor.width() : pictureSize.width(),
                                         overMonitor ? monitor.height() : pictureSize.height());
    if (grid.empty() || !b.inflater.Inflate(frame) ||
        !ParseTileFrameBlock(b.inflater.block(), grid.count(), b.view))
        return Result::kDropped;

    // The strip: count tiles side by side. A strip a JPEG cannot hold, or larger than the whole
    // picture, belongs to no real frame of this picture (indices listed twice, a grid from a
    // monitor far larger than the picture).
    const long long count = static_cast<long long>(b.view.indices.size());
    int width = 0, height = 0;
    if (count > grid.count() || !TileStripSize(grid, b.view.indices.size(), width, height) ||
        static_cast<long long>(width) * height >
            static_cast<long long>(pictureSize.width()) * pictureSize.height())
        return Result::kDropped;
    const long long tileWidth = grid.tileWidth, tileHeight = grid.tileHeight, perRow = grid.columns;

    // Where the strip's tiles go: runs of tiles side by side in the picture, clipped to it. The
    // picture is replaced only on this thread, so its size holds for the whole frame.
    const long long pictureWidth = picture_.width(), pictureHeight = picture_.height();
    const std::size_t stride = static_cast<std::size_t>(picture_.bytesPerLine());
    b.runs.clear();
    long long previous = -2, runEnd = 0;  // index of the last tile placed; its run's unclipped end
    for (long long i = 0; i < count; ++i) {
        const long long index = b.view.indices[static_cast<std::size_t>(i)];
        const long long x = (index % perRow) * tileWidth;
        const long long y = (index / perRow) * tileHeight;
        if (x >= pictureWidth || y >= pictureHeight) {
            previous = -2;
            continue;
        }
        if (index == previous + 1 && !b.runs.empty() && b.runs.back().y == y && runEnd == x) {
            b.runs.back().width = std::min(x + tileWidth, pictureWidth) - b.runs.back().x;
        } else {
            b.runs.push_back({i * tileWidth, x, y, std::min(tileWidth, pictureWidth - x),
                              std::min(tileHeight, pictureHeight - y)});
        }
        previous = index;
        runEnd = x + tileWidth;
    }

    // One run over the whole strip: its rows are picture rows. Otherwise a band of rows at a time.
    const bool direct =
        b.runs.size() == 1 && b.runs[0].stripX == 0 && b.runs[0].width == width && b.runs[0].rows == height;
    const std::size_t pitch = static_cast<std::size_t>(width) * 4;
    const int bandRows =
        direct ? kDirectRows : static_cast<int>(std::clamp<std::size_t>(kBandBytes / pitch, 2, 16));
    std::uint8_t* band = direct ? nullptr : b.Band(pitch, static_cast<std::size_t>(bandRows));
    b.rowPointers.resize(static_cast<std::size_t>(bandRows));
    bool decoded = b.decoder.Start(b.view.jpeg, width, height);
    for (int row = 0; decoded && row < height; row += bandRows) {
        const int rows = std::min(bandRows, height - row);
        if (direct) {  // the rows are picture rows: decoded under the lock
            for (int k = 0; k < rows; ++k)
                b.rowPointers[static_cast<std::size_t>(k)] =
                    pixels_ + static_cast<std::size_t>(b.runs[0].y + row + k) * stride +
                    static_cast<std::size_t>(b.runs[0].x) * 4;
            std::lock_guard guard(lock_);
            decoded = b.decoder.Read(b.rowPointers.data(), rows);
            continue;
        }
        // Decoded into the band outside the lock, copied on under it.
        for (int k = 0; k < rows; ++k)
            b.rowPointers[static_cast<std::size_t>(k)] = band + static_cast<std::size_t>(k) * pitch;
        decoded = b.decoder.Read(b.rowPointers.data(), rows);
        if (!decoded)
            break;
        std::lock_guard guard(lock_);
        for (const Run& run : b.runs)
            for (int k = 0; k < rows && row + k < run.rows; ++k)
                std::memcpy(
                    pixels_ + static_cast<std::size_t>(run.y + row + k) * stride +
                        static_cast<std::size_t>(run.x) * 4,
                    band + static_cast<std::size_t>(k) * pitch + static_cast<std::size_t>(run.stripX) * 4,
                    static_cast<std::size_t>(run.width) * 4);
    }
    decoded = decoded && b.decoder.Finish();

    std::lock_guard guard(lock_);
    if (!decoded)
        FillBlack(b.runs);  // a broken strip: its tiles black; the frame is still acknowledged
    for (const Run& run : b.runs) {
        if (changed_.size() == kMaxChangedRects) {
            changedWhole_ = true;
            changed_.clear();
        }
        if (!changedWhole_)
            changed_.emplace_back(static_cast<int>(run.x), static_cast<int>(run.y),
                                  static_cast<int>(run.width), static_cast<int>(run.rows));
    }
    ++generation_;
    return decoded ? Result::kApplied : Result::kBlackTiles;
}

void CFrameSink::FillBlack(const std::vector<Run>& runs) {
    const std::size_t stride = static_cast<std::size_t>(picture_.bytesPerLine());
    for (const Run& run : runs)
        for (long long row = 0; row < run.rows; ++row)
            std::fill_n(
                reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<std::size_t>(run.y + row) * stride) +
                    run.x,
                run.width, kBlack);
}

bool CFrameSink::DrawWith(const std::function<void(const PictureMemory&)>& draw) const {
    std::lock_guard guard(lock_);
    if (picture_.isNull() || pictureFd_ < 0)
        return false;
    draw({pictureFd_, picture_.size(), pictureId_});
    return true;
}

void CFrameSink::Paint(QPainter& painter, const QRect& target) const {
    Paint(painter, target, QRegion(target));
}

void CFrameSink::Paint(QPainter& painter, const QRect& target, const QRegion& region) const {
    std::lock_guard painting(paintLock_);
    QSize size;
    {
        std::lock_guard guard(lock_);
        size = picture_.size();
    }
    if (size.isEmpty() || target.isEmpty())
        return;
    const QRegion area = region.intersected(target);
    if (target.size() != size) {
        PaintScaled(painter, target, area, size);
        return;
    }
    // One to one: a copy per rectangle, which is all a scaled paint would do under the lock too.
    for (const QRect& rect : area) {
        std::lock_guard guard(lock_);
        painter.drawImage(rect.topLeft(), picture_, rect.translated(-target.topLeft()));
    }
}

void CFrameSink::PaintScaled(QPainter& painter, const QRect& target, const QRegion& area, QSize size) const {
    // Picture pixels per target pixel. The rows and columns of the picture a target rectangle reads
    // are copied out under the lock, with the margin smooth filtering reads beyond them, a band of
    // rows at a time; each band is drawn where the whole picture would be drawn, clipped to the
    // target rows whose pixel centres fall on the band's own rows.
    const double sx = static_cast<double>(size.width()) / target.width();
    const double sy = static_cast<double>(size.height()) / target.height();
    const long long pictureWidth = size.width(), pictureHeight = size.height();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const QRect& rect : area) {
        const long long left = std::max(
            0LL, static_cast<long long>(std::floor((rect.left() - target.left()) * sx)) - kFilterMargin);
        const long long right = std::min(
            pictureWidth,
            static_cast<long long>(std::ceil((rect.right() + 1 - target.left()) * sx)) + kFilterMargin);
        const long long top = std::max(
            0LL, static_cast<long long>(std::floor((rect.top() - target.top()) * sy)) - kFilterMargin);
        const long long bottom = std::min(
            pictureHeight,
            static_cast<long long>(std::ceil((rect.bottom() + 1 - target.top()) * sy)) + kFilterMargin);
        if (right <= left || bottom <= top)
            continue;
        const long long width = right - left;
        const std::size_t pitch = static_cast<std::size_t>(width) * 4;
        const long long bandRows = std::max(8LL, kPaintBandBytes / (width * 4));
        for (long long first = top; first < bottom; first += bandRows) {
            const long long last = std::min(bottom, first + bandRows);
            const long long from = std::max(0LL, first - kFilterMargin);
            const long long to = std::min(pictureHeight, last + kFilterMargin);
            if (band_.size() < pitch * static_cast<std::size_t>(to - from))
                band_.resize(pitch * static_cast<std::size_t>(to - from));
            {
                std::lock_guard guard(lock_);
                if (picture_.size() != size) {  // replaced meanwhile: its own repaint follows
                    painter.restore();
                    return;
                }
                const std::size_t stride = static_cast<std::size_t>(picture_.bytesPerLine());
                const std::uint8_t* bits = picture_.constBits() + static_cast<std::size_t>(left) * 4;
                for (long long row = from; row < to; ++row)
                    std::memcpy(band_.data() + static_cast<std::size_t>(row - from) * pitch,
                                bits + static_cast<std::size_t>(row) * stride, pitch);
            }
            const QImage image(band_.data(), static_cast<int>(width), static_cast<int>(to - from),
                               static_cast<qsizetype>(pitch), QImage::Format_RGB32);
            const int firstRow = target.top() + static_cast<int>(std::ceil(first / sy - 0.5));
            const int endRow = target.top() + static_cast<int>(std::ceil(last / sy - 0.5));
            const QRect clip = QRect(rect.left(), firstRow, rect.width(), endRow - firstRow) & rect;
            if (clip.isEmpty())
                continue;
            painter.setClipRect(clip);
            painter.drawImage(
                QRectF(target.left() + left / sx, target.top() + from / sy, width / sx, (to - from) / sy),
                image);
        }
    }
    painter.restore();
}

CFrameSink::Changed CFrameSink::TakeChanged() {
    Changed out;
    std::lock_guard guard(lock_);
    out.whole = changedWhole_;
    out.pictureSize = picture_.size();
    if (!changedWhole_)
        out.rects.assign(changed_.begin(), changed_.end());
    changed_.clear();
    changedWhole_ = false;
    return out;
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
