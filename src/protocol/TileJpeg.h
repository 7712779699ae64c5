// The JPEG strip of a screen frame: the changed tiles of a frame side by side in one picture, encoded
// and decoded with TurboJPEG straight from and into 32-bit BGRA memory. Used by screen up (encoder),
// remote control (decoder) and the simulated podium PC (both).
//
// Threads: one encoder or decoder per thread; both keep their buffers for the next strip, so a
// steady stream of strips allocates nothing.
//
// Trust: strips given to the decoder come from the network. The decoder reads the header first and
// refuses a strip whose size is not the one the caller expects before a single pixel is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

class TileJpegEncoder {
  public:
    // quality 1..100; subsampling 420 (screen up) or 444 (notes).
    explicit TileJpegEncoder(int quality = 70, int subsampling = 420);
    ~TileJpegEncoder();
    TileJpegEncoder(const TileJpegEncoder&) = delete;
    TileJpegEncoder& operator=(const TileJpegEncoder&) = delete;

    // Encodes a BGRA picture of `width` × `height` pixels, rows `pitch` bytes apart. The result stays
    // valid until the next call; empty when the encoder fails.
    std::span<const std::uint8_t> Encode(const std::uint8_t* bgra, int width, int pitch, int height);

    void SetQuality(int quality) { quality_ = quality; }

  private:
    void* handle_ = nullptr;  // tjhandle
    int quality_;
    int subsampling_;
    std::vector<std::uint8_t> out_;
};

class TileJpegDecoder {
  public:
    TileJpegDecoder();
    ~TileJpegDecoder();
    TileJpegDecoder(const TileJpegDecoder&) = delete;
    TileJpegDecoder& operator=(const TileJpegDecoder&) = delete;

    // Reads the header only: false when `jpeg` is no JPEG TurboJPEG can decode.
    bool ReadSize(std::span<const std::uint8_t> jpeg, int& width, int& height);

    // Decodes into `bgra` (rows `pitch` bytes apart, room for width × height pixels). False, with
    // nothing written, when the header does not promise exactly width × height; false, possibly
    // with part of the picture written, when the data is broken after the header.
    bool Decode(std::span<const std::uint8_t> jpeg, int width, int height, std::uint8_t* bgra, int pitch);

  private:
    void* handle_ = nullptr;  // tjhandle
};

}  // namespace orvane
