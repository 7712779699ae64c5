#include "media/screenup/ScreenUpFrameBuilder.h"

#include <algorithm>
#include <cstring>

#include "protocol/TileFrameBlock.h"

namespace orvane {

ScreenUpFrameBuilder::ScreenUpFrameBuilder(const ScreenUpSettings& settings, ScreenUpDeflate::Engine engine)
    : settings_(settings),
      grid_(MakeTileGrid(settings.targetWidth, settings.targetHeight)),
      fit_(FitPicture(settings.width, settings.height, settings.targetWidth, settings.targetHeight)),
      jpeg_(settings.quality, 420),
      deflate_(engine) {
    const std::size_t frameBytes =
        static_cast<std::size_t>(settings_.targetWidth) * std::max(settings_.targetHeight, 0) * 4;
    previous_.assign(frameBytes, 0);
    strip_.resize(frameBytes);
    sent_.assign(static_cast<std::size_t>(grid_.count()), 0);
    unsent_ = grid_.count();
    listed_.reserve(static_cast<std::size_t>(grid_.count()));
    if (settings_.width != settings_.targetWidth || settings_.height != settings_.targetHeight) {
        target_.assign(frameBytes, 0);  // black around the fitted picture
        columnMap_.resize(static_cast<std::size_t>(std::max(fit_.width, 0)));
        for (int x = 0; x < fit_.width; ++x)
            columnMap_[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<long long>(x) * settings_.width / fit_.width);
    }
}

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
    const int column = index % grid_.columns, row = index / grid_.columns;
    const std::size_t rowBytes = static_cast<std::size_t>(grid_.tileWidth) * 4;
    const std::size_t previousPitch = static_cast<std::size_t>(settings_.targetWidth) * 4;
    const std::size_t x = static_cast<std::size_t>(column) * rowBytes;
    for (int y = row * grid_.tileHeight, end = y + grid_.tileHeight; y < end; ++y)
        if (std::memcmp(target + static_cast<std::size_t>(y) * pitch + x,
                        previous_.data() + static_cast<std::size_t>(y) * previousPitch + x, rowBytes) != 0)
            return true;
    return false;
}

void ScreenUpFrameBuilder::ListTiles(const std::uint8_t* target, int pitch, bool forced,
                                     const std::vector<ScreenRect>* drawn) {
    listed_.clear();
    // Drawn areas map to tiles only when the frame is the screen 1 : 1.
    const bool hinted = drawn != nullptr && target_.empty();
    if (hinted) {
        drawn_.assign(static_cast<std::size_t>(grid_.count()), 0);
        for (const ScreenRect& r : *drawn) {
            const int x0 = std::max(r.x - settings_.left, 0), y0 = std::max(r.y - settings_.top, 0);
            const int x1 = std::min(r.x - settings_.left + r.width, settings_.targetWidth);
            const int y1 = std::min(r.y - settings_.top + r.height, settings_.targetHeight);
            if (x0 >= x1 || y0 >= y1)
                continue;
            for (int row = y0 / grid_.tileHeight; row <= (y1 - 1) / grid_.tileHeight; ++row)
                for (int column = x0 / grid_.tileWidth; column <= (x1 - 1) / grid_.tileWidth; ++column)
                    drawn_[static_cast<std::size_t>(row * grid_.columns + column)] = 1;
        }
    }
    for (int index = 0; index < grid_.count(); ++index) {
        const bool mayDiffer = !hinted || drawn_[static_cast<std::size_t>(index)];
        if (mayDiffer && TileDiffers(target, pitch, index)) {
            changed_ = true;
            listed_.push_back(index);
        } else if (!sent_[static_cast<std::size_t>(index)] || forced) {
            listed_.push_back(index);
        }
    }
}

ScreenUpFrameBuilder::Outcome ScreenUpFrameBuilder::Build(const CapturedScreen& screen,
                                                          std::uint32_t& counter, ScreenUpFrame& out,
                                                          const std::vector<ScreenRect>* drawn) {
    if (grid_.count() == 0 || !screen.bgra)
        return Outcome::kNothing;
    const bool forced = ++captures_ % kForcedEvery == 0;
    int pitch = 0;
    const std::uint8_t* target = Target(screen, pitch);
    ListTiles(target, pitch, forced, drawn);
    bool forcedFrame = forced;
    if (forced) {
        if (!changed_) {
            // Nothing changed since the last forced frame: its number is used up, and only tiles
            // still owed to the podium PC (a dropped frame's) go out, as an ordinary frame.
            ++counter;
            forcedFrame = false;
            listed_.erase(
                std::remove_if(listed_.begin(), listed_.end(),
                               [&](std::int32_t i) { return sent_[static_cast<std::size_t>(i)] != 0; }),
                listed_.end());
            if (listed_.empty())
                return Outcome::kDiscarded;
        }
    }
    if (listed_.empty())
        return Outcome::kNothing;

    // The strip: the listed tiles side by side, in list order.
    const std::size_t rowBytes = static_cast<std::size_t>(grid_.tileWidth) * 4;
    const std::size_t stripPitch = rowBytes * listed_.size();
    const std::size_t previousPitch = static_cast<std::size_t>(settings_.targetWidth) * 4;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const int column = listed_[i] % grid_.columns, row = listed_[i] / grid_.columns;
        const std::size_t x = static_cast<std::size_t>(column) * rowBytes;
        for (int ty = 0; ty < grid_.tileHeight; ++ty) {
            const std::size_t y = static_cast<std::size_t>(row * grid_.tileHeight + ty);
            std::memcpy(strip_.data() + static_cast<std::size_t>(ty) * stripPitch + i * rowBytes,
                        target + y * static_cast<std::size_t>(pitch) + x, rowBytes);
        }
    }
    const auto jpeg = jpeg_.Encode(strip_.data(), static_cast<int>(listed_.size()) * grid_.tileWidth,
                                   static_cast<int>(stripPitch), grid_.tileHeight);
    if (jpeg.empty())
        return Outcome::kFailed;
    BuildTileFrameBlock(listed_, jpeg, block_);
    const auto compressed = deflate_.Compress(block_);
    if (compressed.empty())
        return Outcome::kFailed;

    // Only a frame that was built marks its tiles as the podium PC's.
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const auto index = static_cast<std::size_t>(listed_[i]);
        const int column = listed_[i] % grid_.columns, row = listed_[i] / grid_.columns;
        const std::size_t x = static_cast<std::size_t>(column) * rowBytes;
        for (int ty = 0; ty < grid_.tileHeight; ++ty) {
            const std::size_t y = static_cast<std::size_t>(row * grid_.tileHeight + ty);
            std::memcpy(previous_.data() + y * previousPitch + x,
                        strip_.data() + ty * stripPitch + i * rowBytes, rowBytes);
        }
        if (!sent_[index]) {
            sent_[index] = 1;
            --unsent_;
        }
    }
    if (forcedFrame)
        changed_ = false;
    out.number = counter++;
    out.forced = forcedFrame;
    out.packet = std::make_unique<CPacket>(static_cast<std::int32_t>(block_.size()), compressed.data(),
                                           compressed.size(), static_cast<std::int32_t>(out.number));
    return Outcome::kFrame;
}

void ScreenUpFrameBuilder::Resend(std::span<const std::int32_t> indices) {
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
