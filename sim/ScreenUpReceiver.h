// The podium PC's side of screen up: takes the pad's screen settings "[RC00008]" and its start and
// stop "[RC00009]", inflates and decodes every screen-up frame, rebuilds the pad's screen from the
// tiles by the tile rule, logs each frame (number, tiles, bytes, decode time) and answers it with
// "[RH00002]<number>" — at once, late, never or among garbage, as the scenario says. With
// --screen-up-png the rebuilt screen is saved as PNG (on stop, at the classroom's end and at most
// every two seconds while frames arrive).
//
// Thread: the classroom's main thread. Everything here comes from the pad: sizes, tile indices and
// JPEG dimensions are checked against the announced frame before a pixel is written.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/TileCodec.h"
#include "protocol/TileFrameBlock.h"
#include "protocol/TileJpeg.h"
#include "sim/EventLog.h"
#include "sim/SimOptions.h"

namespace orvane::sim {

class ScreenUpReceiver {
  public:
    // `send` sends a text to the pad; `later` runs a step after some milliseconds (unless the
    // connection is gone by then); `connection` numbers the log records.
    ScreenUpReceiver(const SimOptions& options, EventLog& log, int connection,
                     std::function<void(std::u16string_view)> send,
                     std::function<void(int, std::function<void()>)> later);
    ~ScreenUpReceiver();

    void OnSettings(std::u16string_view args);  // "[RC00008]"
    void OnSwitch(std::u16string_view args);    // "[RC00009]"
    void OnFrame(const CPacket& packet);        // kind 12
    void SavePicture();                         // to --screen-up-png, when set and a picture exists

  private:
    bool Rebuild(std::span<const std::uint8_t> block, JsonObject& record);
    void Acknowledge(std::int32_t number);
    void Note(const std::string& text);

    const SimOptions& options_;
    EventLog& log_;
    int connection_;
    std::function<void(std::u16string_view)> send_;
    std::function<void(int, std::function<void()>)> later_;
    TileInflater inflater_;
    TileFrameView view_;
    TileJpegDecoder decoder_;
    QImage picture_;  // the pad's screen as rebuilt so far (Format_RGB32, which is BGRA in memory)
    int width_ = 0;
    int height_ = 0;
    bool running_ = false;
    long frames_ = 0;
    std::vector<std::uint8_t> strip_;
    QElapsedTimer sinceSave_;
};

}  // namespace orvane::sim
