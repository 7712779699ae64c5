#include "media/screenup/ScreenUpFrameBuilder.h"

#include <algorithm>
#include <cstring>

#include "protocol/TileFrameBlock.h"
#include "util/Checks.h"

namespace orvane {

ScreenUpFrameEncoder::ScreenUpFrameEncoder(int quality) : jpeg_(quality, 420) {}

bool ScreenUpFrameEncoder::Encode(const ScreenUpJob& job, ScreenUpFrame& out) {
    const auto jpeg = jpeg_.Encode(job.strip.data(), job.stripWidth, job.stripWidth * 4, job.stripHeight);
    if (jpeg.empty())
        return false;
    BuildTileFrameBlock(job.listed, jpeg, block_);
    const auto compressed = deflate_.Compress(block_);
    if (compressed.empty())
        return false;
    out.number = job.number;
    out.forced = job.forced;
    out.packet = std::make_unique<CPacket>(static_cast<std::int32_t>(block_.size()), compressed.data(),
                                           compressed.size(), static_cast<std::int32_t>(job.number));
    return true;
}

ScreenUpFrameBuilder::ScreenUpFrameBuilder(const ScreenUpSettings& settings)
    : settings_(settings),
      grid_(TileGrid::ForFrame(settings.targetWidth, settings.targetHeight)),
      fit_(FitPicture(settings.width, settings.height, settings.targetWidth, settings.targetHeight)) {
    const std::size_t frameBytes =
        static_cast<std::size_t>(settings_.targetWidth) * std::max(settings_.targetHeight, 0) * 4;
    previous_.assign(frameBytes, 0);
    sent_.assign(static_cast<std::size_t>(grid_.count()), 0);
    drawn_.assign(static_cast<std::size_t>(grid_.count()), 0);
    drawnTiles_.reserve(static_cast<std::size_t>(grid_.count()));
    unsent_ = grid_.count();
    if (settings_.width != settings_.targetWidth || settings_.height != settings_.targetHeight) {
        target_.assign(frameBytes, 0);  // black around the fitted picture
        columnMap_.resize(static_cast<std::size_t>(std::max(fit_.width, 0)));
        for (int x = 0; x < fit_.width; ++x)
            columnMap_[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<long long>(x) * settings_.width / fit_.width);
    }
}

ScreenUpFrameBuilder::~ScreenUpFrameBuilder() = default;

const std::uint8_t* ScreenUpFrameBuilder::Target(const CapturedScreen& screen, int& pitch) {
    // The captured rectangle, kept inside the screen.
    const int left = std::clamp(settings_.left, 0, std::max(screen.width - 1, 0));
    const int top = std::clamp(settings_.top, 0, std::max(screen.height - 1, 0));
    const int width = std::min(settings_.width, screen.width - left);
    const int height = std::min(settings_.height, screen.height - top);
    const std::uint8_t* origin = screen.bgra + static_cast<std::size_t>(top) * screen.pitch + left * 4;
    if (target_.empty() && width == settings_.targetWidth && height == settings_.targetHeight) {
        pitch = screen.pitch;
        return origin;
    }
    if (target_.empty())
        target_.assign(previous_.size(), 0);
    // Nearest-neighbour stretch into the fitted place; rows and columns outside the screen stay black.
    const int targetPitch = settings_.targetWidth * 4;
    for (int y = 0; y < fit_.height; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * settings_.height / fit_.height);
        if (sy >= height)
            break;
        const auto* src =
            reinterpret_cast<const std::uint32_t*>(origin + static_cast<std::size_t>(sy) * screen.pitch);
        auto* dst = reinterpret_cast<std::uint32_t*>(target_.data() +
                                                     static_cast<std::size_t>(fit_.y + y) * targetPitch) +
                    fit_.x;
        for (int x = 0; x < fit_.width; ++x) {
            const int sx = columnMap_.empty() ? x : columnMap_[static_cast<std::size_t>(x)];
            dst[x] = sx < width ? src[sx] : 0;
        }
    }
    pitch = targetPitch;
    return target_.data();
}

bool ScreenUpFrameBuilder::TileDiffers(const std::uint8_t* target, int pitch, int index) const {
    const TileRect tile = grid_.Tile(index);
    const std::size_t rowBytes = static_cast<std::size_t>(tile.width) * 4;
    const std::size_t previousPitch = static_cast<std::size_t>(settings_.targetWidth) * 4;
    const std::size_t x = static_cast<std::size_t>(tile.x) * 4;
    for (int y = tile.y, end = y + tile.height; y < end; ++y)
        if (std::memcmp(target + static_cast<std::size_t>(y) * pitch + x,
                        previous_.data() + static_cast<std::size_t>(y) * previousPitch + x, rowBytes) != 0)
            return true;
    return false;
}

void ScreenUpFrameBuilder::ListTiles(const std::uint8_t* target, int pitch, bool forced,
                                     const std::vector<ScreenRect>* drawn,
                                     std::vector<std::int32_t>& listed) {
    listed.clear();
    // Drawn areas map to tiles only when the frame is the screen 1 : 1.
    const bool hinted = drawn != nullptr && target_.empty();
    if (hinted) {
        for (const ScreenRect& r : *drawn) {
            const long long x0 = std::max<long long>(0LL + r.x - settings_.left, 0);
            const long long y0 = std::max<long long>(0LL + r.y - settings_.top, 0);
            const long long x1 =
                std::min<long long>(0LL + r.x - settings_.left + r.width, settings_.targetWidth);
            const long long y1 =
                std::min<long long>(0LL + r.y - settings_.top + r.height, settings_.targetHeight);
            if (x0 >= x1 || y0 >= y1)
                continue;
            const long long lastRow = std::min<long long>((y1 - 1) / grid_.tileHeight, grid_.rows - 1);
            const long long lastColumn = std::min<long long>((x1 - 1) / grid_.tileWidth, grid_.columns - 1);
            for (long long row = y0 / grid_.tileHeight; row <= lastRow; ++row)
                for (long long column = x0 / grid_.tileWidth; column <= lastColumn; ++column) {
                    const auto index = static_cast<std::size_t>(row * grid_.columns + column);
                    if (!drawn_[index]) {
                        drawn_[index] = 1;
                        drawnTiles_.push_back(static_cast<std::int32_t>(index));
                    }
                }
        }
    }
    if (hinted && !forced && unsent_ == 0) {
        // Only the drawn tiles can be listed: nothing here grows with the screen.
        std::sort(drawnTiles_.begin(), drawnTiles_.end());
        for (std::int32_t index : drawnTiles_)
            if (TileDiffers(target, pitch, index)) {
                changed_ = true;
                listed.push_back(index);
            }
    } else {
        for (int index = 0; index < grid_.count(); ++index) {
            const bool mayDiffer = !hinted || drawn_[static_cast<std::size_t>(index)];
            if (mayDiffer && TileDiffers(target, pitch, index)) {
                changed_ = true;
                listed.push_back(index);
            } else if (!sent_[static_cast<std::size_t>(index)] || forced) {
                listed.push_back(index);
            }
        }
    }
    for (std::int32_t index : drawnTiles_)
        drawn_[static_cast<std::size_t>(index)] = 0;
    drawnTiles_.clear();
}

ScreenUpFrameBuilder::Outcome ScreenUpFrameBuilder::Prepare(const CapturedScreen& screen,
                                                            std::uint32_t& counter, ScreenUpJob& job,
                                                            const std::vector<ScreenRect>* drawn) {
    ORVANE_CHECK(std::this_thread::get_id() == owner_);
    if (grid_.empty() || !screen.bgra)
        return Outcome::kNothing;
    const bool forced = ++captures_ % kForcedEvery == 0;
    int pitch = 0;
    const std::uint8_t* target = Target(screen, pitch);
    std::vector<std::int32_t>& listed = job.listed;
    ListTiles(target, pitch, forced, drawn, listed);
    bool forcedFrame = forced;
    if (forced && !changed_) {
        // Nothing changed since the last forced frame: its number is used up, and only tiles still
        // owed to the podium PC (a dropped frame's) go out, as an ordinary frame.
        ++counter;
        forcedFrame = false;
        listed.erase(std::remove_if(listed.begin(), listed.end(),
                                    [&](std::int32_t i) { return sent_[static_cast<std::size_t>(i)] != 0; }),
                     listed.end());
        if (listed.empty())
            return Outcome::kDiscarded;
    }
    if (listed.empty())
        return Outcome::kNothing;
    if (!TileStripSize(grid_, listed.size(), job.stripWidth, job.stripHeight))
        return Outcome::kFailed;

    // The strip: the listed tiles side by side, in list order. From here the tiles count as sent.
    const std::size_t stripBytes = static_cast<std::size_t>(job.stripWidth) * job.stripHeight * 4;
    if (job.strip.size() < stripBytes)
        job.strip.resize(stripBytes);
    GatherTiles(grid_, listed, target, static_cast<std::size_t>(pitch), job.strip.data());
    ScatterTiles(grid_, listed, job.strip.data(), previous_.data(),
                 static_cast<std::size_t>(settings_.targetWidth) * 4, settings_.targetWidth,
                 settings_.targetHeight);
    for (std::int32_t index : listed) {
        auto& sent = sent_[static_cast<std::size_t>(index)];
        if (!sent) {
            sent = 1;
            --unsent_;
        }
    }
    if (forcedFrame)
        changed_ = false;
    job.number = counter++;
    job.forced = forcedFrame;
    return Outcome::kFrame;
}

ScreenUpFrameBuilder::Outcome ScreenUpFrameBuilder::Build(const CapturedScreen& screen,
                                                          std::uint32_t& counter, ScreenUpFrame& out,
                                                          const std::vector<ScreenRect>* drawn) {
    const Outcome outcome = Prepare(screen, counter, job_, drawn);
    if (outcome != Outcome::kFrame)
        return outcome;
    if (!encoder_)
        encoder_ = std::make_unique<ScreenUpFrameEncoder>(settings_.quality);
    if (encoder_->Encode(job_, out))
        return Outcome::kFrame;
    Resend(job_.listed);
    return Outcome::kFailed;
}

std::span<const std::uint8_t> ScreenUpFrameBuilder::block() const {
    if (!encoder_)
        return {};
    return encoder_->block();
}

void ScreenUpFrameBuilder::Resend(std::span<const std::int32_t> indices) {
    ORVANE_CHECK(std::this_thread::get_id() == owner_);
    for (std::int32_t index : indices) {
        if (index < 0 || index >= grid_.count())
            continue;
        auto& sent = sent_[static_cast<std::size_t>(index)];
        if (sent) {
            sent = 0;
            ++unsent_;
        }
    }
}

}  // namespace orvane
