#include "sim/ScreenUpReceiver.h"

#include <chrono>
#include <cstdio>

#include "protocol/MessageCatalogue.h"
#include "protocol/TileCodec.h"
#include "protocol/TileFrameBlock.h"
#include "sim/PacketLink.h"
#include "util/Text.h"

namespace orvane::sim {
namespace {

constexpr int kSaveEveryMs = 2000;
constexpr int kMaxSide = 8192;

}  // namespace

ScreenUpReceiver::ScreenUpReceiver(const SimOptions& options, EventLog& log, int connection,
                                   std::function<void(std::u16string_view)> send,
                                   std::function<void(int, std::function<void()>)> later)
    : options_(options),
      log_(log),
      connection_(connection),
      send_(std::move(send)),
      later_(std::move(later)) {}

ScreenUpReceiver::~ScreenUpReceiver() {
    SavePicture();
}

void ScreenUpReceiver::Note(const std::string& text) {
    log_.Write(
        JsonObject().Str("event", "note").Str("peer", "podium").Int("conn", connection_).Str("text", text));
    log_.Console("podium #" + std::to_string(connection_) + " " + text);
}

void ScreenUpReceiver::OnSettings(std::u16string_view args) {
    const std::vector<std::u16string> f = SplitArgs(args);
    const int w = f.size() == 4 ? msg::ToInt(f[0]) : 0;
    const int h = f.size() == 4 ? msg::ToInt(f[1]) : 0;
    const bool ok =
        w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && f[2] == u"full" && f[3] == u"resize";
    log_.Write(JsonObject()
                   .Str("event", "check")
                   .Str("peer", "podium")
                   .Int("conn", connection_)
                   .Str("what", "screen-up settings")
                   .Bool("ok", ok)
                   .Str("got", WideToUtf8String(args)));
    if (!ok)
        return;
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        picture_ = QImage(w, h, QImage::Format_RGB32);
        picture_.fill(Qt::black);
    }
}

void ScreenUpReceiver::OnSwitch(std::u16string_view args) {
    if (args == u"start") {
        running_ = true;
        frames_ = 0;
        Note("screen up starts (" + std::to_string(width_) + "x" + std::to_string(height_) + ")");
    } else if (args == u"stop") {
        running_ = false;
        Note("screen up stops after " + std::to_string(frames_) + " frames");
        SavePicture();
    } else {
        Note("screen-up switch \"" + WideToUtf8String(args) + "\" ignored");
    }
}

void ScreenUpReceiver::OnFrame(const CPacket& packet) {
    JsonObject record;
    record.Str("event", "screen-up frame")
        .Str("peer", "podium")
        .Int("conn", connection_)
        .Int("frame", packet.tagValue)
        .Int("bytes", static_cast<long long>(packet.data.size()))
        .Int("block_bytes", packet.value);
    bool ok = inflater_.Inflate(packet);
    if (ok)
        ok = Rebuild(inflater_.block(), record);
    else
        record.Str("problem", "does not inflate to its announced length");
    record.Bool("ok", ok).Bool("running", running_);
    log_.Write(record);
    ++frames_;
    Acknowledge(packet.tagValue);
    if (!options_.screenUpPng.empty() && (!sinceSave_.isValid() || sinceSave_.elapsed() >= kSaveEveryMs))
        SavePicture();
}

bool ScreenUpReceiver::Rebuild(std::span<const std::uint8_t> block, JsonObject& record) {
    if (picture_.isNull()) {
        record.Str("problem", "no screen-up settings before the frame");
        return false;
    }
    // The pad cuts its frame by the tile rule; the podium PC knows the size from "[RC00008]".
    const TileGrid grid = TileGrid::ForFrame(width_, height_);
    TileFrameView& view = view_;
    if (!ParseTileFrameBlock(block, grid.count(), view)) {
        record.Str("problem", "the tile block does not fit the frame");
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    int stripWidth = 0, stripHeight = 0;
    if (!TileStripSize(grid, view.indices.size(), stripWidth, stripHeight)) {
        record.Str("problem", "strip too wide");
        return false;
    }
    const std::size_t stripPitch = static_cast<std::size_t>(stripWidth) * 4;
    strip_.resize(stripPitch * stripHeight);
    if (!decoder_.Decode(view.jpeg, stripWidth, stripHeight, strip_.data(), static_cast<int>(stripPitch))) {
        record.Str("problem", "the JPEG strip is not " + std::to_string(stripWidth) + "x" +
                                  std::to_string(stripHeight) + " or does not decode");
        return false;
    }
    ScatterTiles(grid, view.indices, strip_.data(), picture_.bits(),
                 static_cast<std::size_t>(picture_.bytesPerLine()), picture_.width(), picture_.height());
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::string indices = "[";
    for (std::size_t i = 0; i < view.indices.size(); ++i)
        indices += (i ? "," : "") + std::to_string(view.indices[i]);
    record.Int("tiles", static_cast<long long>(view.indices.size()))
        .Raw("indices", indices + "]")
        .Int("jpeg_bytes", static_cast<long long>(view.jpeg.size()))
        .Int("decode_us", micros)
        .Int("tile_width", grid.tileWidth)
        .Int("tile_height", grid.tileHeight);
    return true;
}

void ScreenUpReceiver::Acknowledge(std::int32_t number) {
    const std::u16string ack = u"[RH00002]" + W(std::to_string(number));
    switch (options_.screenUpAcks) {
        case ScreenUpAcks::kAtOnce:
            send_(ack);
            break;
        case ScreenUpAcks::kSlow:
            later_(options_.screenUpAckDelayMs, [this, ack] { send_(ack); });
            break;
        case ScreenUpAcks::kWithheld:
            break;
        case ScreenUpAcks::kGarbage:
            // Not numbers, negative, beyond 32 bits, beyond the frames sent: the pad must ignore them.
            for (std::u16string_view bad :
                 {u"[RH00002]", u"[RH00002]abc", u"[RH00002]-1", u"[RH00002]99999999999",
                  u"[RH00002]4294967295", u"[RH00002] 7", u"[RH00002]2147483648"})
                send_(bad);
            send_(ack);
            break;
    }
}

void ScreenUpReceiver::SavePicture() {
    if (options_.screenUpPng.empty() || picture_.isNull() || frames_ == 0)
        return;
    sinceSave_.start();
    // Written beside and renamed, so a reader never sees half a file.
    const QString path = QString::fromStdString(options_.screenUpPng);
    const QString part = path + QStringLiteral(".part");
    if (picture_.save(part, "PNG")) {
        std::remove(options_.screenUpPng.c_str());
        std::rename(part.toStdString().c_str(), options_.screenUpPng.c_str());
    }
}

}  // namespace orvane::sim
