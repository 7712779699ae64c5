// ScreenUpFrameBuilder: turns captured screens into screen-up frames, in two steps that may run on
// different threads. Prepare (the capture thread) fits the captured rectangle into the target frame
// (1 : 1 when the sizes match, the usual case), compares the tiles with their pixels as last sent and
// gathers the listed tiles side by side into a job's strip; ScreenUpFrameEncoder (any thread, one per
// thread) encodes a job: the strip as JPEG, the tile frame block, its deflate and the packet. Build()
// does both on the calling thread (the serial path); ScreenUpEncoders runs the second on workers.
//
// Which tiles a frame lists: a tile whose pixels changed; a tile never sent (so the first frame
// lists them all); every tile on each 30th capture (a forced frame) when anything changed since the
// previous forced frame. A forced frame with nothing changed is not built, but its frame number is
// used up. Tiles of a frame that flow control dropped, or whose encoding failed, are given back with
// Resend() and go with the next frame.
//
// Damage: when the capture says where the screen was drawn (CapturedScreen::drawn) and the frame is
// the screen 1 : 1, only the tiles those rectangles touch are compared, so a frame where one tile
// changed costs one tile's compare, strip, JPEG and deflate, whatever the screen's size.
//
// Thread: the builder belongs to one capture thread; a job is handed by ownership from Prepare to an
// encoder. Every buffer (target, previous pixels, job strips, JPEG, block, deflate output) is made
// once and reused; only the packet handed away is new per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "media/screenup/ScreenUpGeometry.h"
#include "platform/ScreenSource.h"
#include "protocol/Packet.h"
#include "protocol/TileCodec.h"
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

// One frame between its listing and its encoding: the listed tiles side by side. Made once, filled by
// Prepare, handed by ownership to an encoder and back.
struct ScreenUpJob {
    std::uint32_t number = 0;
    bool forced = false;
    std::vector<std::int32_t> listed;  // ascending
    std::vector<std::uint8_t> strip;   // BGRA, stripWidth × stripHeight, rows stripWidth × 4 bytes apart
    int stripWidth = 0;
    int stripHeight = 0;
};

struct ScreenUpFrame {
    std::unique_ptr<CPacket> packet;
    std::uint32_t number = 0;
    bool forced = false;
};

// The encoding of prepared jobs. One per thread; its buffers serve every job.
class ScreenUpFrameEncoder {
  public:
    explicit ScreenUpFrameEncoder(int quality);

    // The job's frame: JPEG strip, block, deflate, packet. False, with `out` untouched, when the
    // JPEG or the deflate failed.
    bool Encode(const ScreenUpJob& job, ScreenUpFrame& out);
    // The block of the last encoded frame (tests, measurements).
    std::span<const std::uint8_t> block() const { return block_; }

  private:
    TileJpegEncoder jpeg_;
    TileDeflater deflate_;
    std::vector<std::uint8_t> block_;
};

class ScreenUpFrameBuilder {
  public:
    // A forced frame every this many captures.
    static constexpr int kForcedEvery = 30;

    explicit ScreenUpFrameBuilder(const ScreenUpSettings& settings);
    ~ScreenUpFrameBuilder();

    enum class Outcome {
        kNothing,    // no tile listed: nothing built
        kDiscarded,  // a forced frame with nothing changed: its number used up, nothing built
        kFrame,      // `out` holds the frame (Prepare: `job` is ready to encode)
        kFailed,     // the encoder failed: nothing built, the tiles go with the next frame
    };

    // One capture, up to the strip. `counter` is the frame counter: a prepared or discarded frame
    // takes its value and increments it. `drawn`, when given, is where the screen was drawn since the
    // previous capture (CapturedScreen::drawn): tiles outside it are taken as unchanged without
    // comparing them. The listed tiles count as sent from here on: when the job is not sent after
    // all, Resend(job.listed).
    Outcome Prepare(const CapturedScreen& screen, std::uint32_t& counter, ScreenUpJob& job,
                    const std::vector<ScreenRect>* drawn = nullptr);

    // Prepare and encode on this thread: the serial path.
    Outcome Build(const CapturedScreen& screen, std::uint32_t& counter, ScreenUpFrame& out,
                  const std::vector<ScreenRect>* drawn = nullptr);

    // Tiles of a frame that was not sent: listed again by the next frame.
    void Resend(std::span<const std::int32_t> indices);

    // The tiles of the last built frame, in ascending order.
    std::span<const std::int32_t> listed() const { return job_.listed; }
    bool anyUnsent() const { return unsent_ > 0; }
    const TileGrid& grid() const { return grid_; }
    const ScreenUpSettings& settings() const { return settings_; }
    // The block of the last frame Build() made (tests, measurements).
    std::span<const std::uint8_t> block() const;

  private:
    // The target frame's pixels for this capture: the screen itself when it maps 1 : 1, else the
    // fitted copy.
    const std::uint8_t* Target(const CapturedScreen& screen, int& pitch);
    bool TileDiffers(const std::uint8_t* target, int pitch, int index) const;
    void ListTiles(const std::uint8_t* target, int pitch, bool forced, const std::vector<ScreenRect>* drawn,
                   std::vector<std::int32_t>& listed);

    ScreenUpSettings settings_;
    TileGrid grid_;
    FitRect fit_;
    std::vector<std::uint8_t> target_;      // fitted frame (only when the sizes differ)
    std::vector<int> columnMap_;            // source column of each fitted column
    std::vector<std::uint8_t> previous_;    // the frame as last sent, tile by tile in place
    std::vector<std::uint8_t> sent_;        // per tile: 1 once sent
    std::vector<std::uint8_t> drawn_;       // per tile: 1 while listed in drawnTiles_
    std::vector<std::int32_t> drawnTiles_;  // the tiles this capture's drawn rectangles touch
    int unsent_ = 0;
    ScreenUpJob job_;                                // Build()'s own job
    std::unique_ptr<ScreenUpFrameEncoder> encoder_;  // Build()'s own encoder, made on first use
    int captures_ = 0;
    const std::thread::id owner_ = std::this_thread::get_id();
    bool changed_ = false;  // a tile changed since the last forced frame was built
};

}  // namespace orvane
