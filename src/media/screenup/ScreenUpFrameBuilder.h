// ScreenUpFrameBuilder: turns captured screens into screen-up frames. It fits the captured
// rectangle into the target frame (1 : 1 when the sizes match, the usual case), compares every tile
// with its pixels as last sent, packs the listed tiles side by side into one strip, encodes the
// strip as JPEG, writes the tile frame block, deflates it and makes the compressed-frame packet.
//
// Which tiles a frame lists: a tile whose pixels changed; a tile never sent (so the first frame
// lists them all); every tile on each 30th capture (a forced frame) when anything changed since the
// previous forced frame. A forced frame with nothing changed is not built, but its frame number is
// used up. Tiles of a frame that flow control dropped are given back with Resend() and go with the
// next frame.
//
// Thread: one capture thread owns it. Every buffer (target, previous pixels, strip, JPEG, block,
// deflate output) is made once and reused; only the packet handed away is new per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/screenup/ScreenUpDeflate.h"
#include "media/screenup/ScreenUpGeometry.h"
#include "platform/ScreenSource.h"
#include "protocol/Packet.h"
#include "protocol/TileJpeg.h"

namespace orvane {

// Capture settings, set when screen up starts and on every display change of the pad.
struct ScreenUpSettings {
    // The captured rectangle of the X screen (the pad's primary screen), whole pixels.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The frame the podium PC receives.
    int targetWidth = 0;
    int targetHeight = 0;
    int quality = 70;
    bool operator==(const ScreenUpSettings&) const = default;
};

struct ScreenUpFrame {
    std::unique_ptr<CPacket> packet;
    std::uint32_t number = 0;
    bool forced = false;
};

class ScreenUpFrameBuilder {
  public:
    // A forced frame every this many captures.
    static constexpr int kForcedEvery = 30;

    explicit ScreenUpFrameBuilder(const ScreenUpSettings& settings,
                                  ScreenUpDeflate::Engine engine = ScreenUpDeflate::kDefaultEngine);

    enum class Outcome {
        kNothing,    // no tile listed: nothing built
        kDiscarded,  // a forced frame with nothing changed: its number used up, nothing built
        kFrame,      // `out` holds the frame
        kFailed,     // the encoder failed: nothing built, the tiles stay as they were
    };

    // One capture. `counter` is the frame counter: a built or discarded frame takes its value and
    // increments it. `drawn`, when given, is where the screen was drawn since the previous capture
    // (CapturedScreen::drawn): tiles outside it are taken as unchanged without comparing them.
    Outcome Build(const CapturedScreen& screen, std::uint32_t& counter, ScreenUpFrame& out,
                  const std::vector<ScreenRect>* drawn = nullptr);

    // Tiles of a frame that was not sent: listed again by the next frame.
    void Resend(std::span<const std::int32_t> indices);

    // The tiles of the last built frame, in ascending order.
    std::span<const std::int32_t> listed() const { return listed_; }
    bool anyUnsent() const { return unsent_ > 0; }
    const TileGrid& grid() const { return grid_; }
    const ScreenUpSettings& settings() const { return settings_; }
    // The block of the last built frame (tests, measurements).
    std::span<const std::uint8_t> block() const { return block_; }

  private:
    // The target frame's pixels for this capture: the screen itself when it maps 1 : 1, else the
    // fitted copy.
    const std::uint8_t* Target(const CapturedScreen& screen, int& pitch);
    bool TileDiffers(const std::uint8_t* target, int pitch, int index) const;
    void ListTiles(const std::uint8_t* target, int pitch, bool forced, const std::vector<ScreenRect>* drawn);

    ScreenUpSettings settings_;
    TileGrid grid_;
    FitRect fit_;
    std::vector<std::uint8_t> target_;    // fitted frame (only when the sizes differ)
    std::vector<int> columnMap_;          // source column of each fitted column
    std::vector<std::uint8_t> previous_;  // the frame as last sent, tile by tile in place
    std::vector<std::uint8_t> sent_;      // per tile: 1 once sent
    std::vector<std::uint8_t> drawn_;     // per tile: 1 when drawn on since the previous capture
    int unsent_ = 0;
    std::vector<std::int32_t> listed_;
    std::vector<std::uint8_t> strip_;
    std::vector<std::uint8_t> block_;
    TileJpegEncoder jpeg_;
    ScreenUpDeflate deflate_;
    int captures_ = 0;
    bool changed_ = false;  // a tile changed since the last forced frame was built
};

}  // namespace orvane
