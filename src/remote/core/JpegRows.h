// JpegRows: a JPEG strip decoded a few rows at a time into rows the caller places, so the rows can
// land straight in a picture (or in a small band the caller copies on at once) instead of in a
// strip-sized buffer. libjpeg-turbo's own decoder with the same settings TurboJPEG uses for
// TJPF_BGRA | TJFLAG_FASTDCT (plus TJFLAG_FASTUPSAMPLE when asked): the rows are bit for bit what
// tjDecompress2 gives with those flags.
//
// Trust: the strip comes from the network. Start() reads the header and refuses a strip whose size
// is not the one asked for before a single row is written; libjpeg's errors and warnings (broken or
// cut data) turn into false at this class's boundary, never into a message on stderr.
//
// Threads: one decoder per thread (the receive thread's frame sink). It keeps its libjpeg state
// from strip to strip.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace orvane {

class JpegRows {
  public:
    enum class Upsampling {
        kSmooth,  // libjpeg's interpolated chroma (TurboJPEG without TJFLAG_FASTUPSAMPLE)
        kFast,    // chroma repeated over its 2 x 2 pixels (TJFLAG_FASTUPSAMPLE)
    };

    explicit JpegRows(Upsampling upsampling);
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Begins a strip: false, with nothing decoded, unless `jpeg` is a JPEG of exactly width x height
    // that decodes to BGRA. `jpeg` must stay alive until Finish() or the next Start().
    bool Start(std::span<const std::uint8_t> jpeg, int width, int height);
    // The next `count` rows of the strip into rows[0..count), each with room for width BGRA pixels.
    // False when the data broke off; the strip is then abandoned (Finish() returns false).
    bool Read(std::uint8_t* const* rows, int count);
    // Ends the strip: true only when every row was read and the data held no error or warning.
    bool Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvane
