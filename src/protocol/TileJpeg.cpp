#include "protocol/TileJpeg.h"

#include <turbojpeg.h>

#include <limits>

namespace orvane {

TileJpegEncoder::TileJpegEncoder(int quality, int subsampling)
    : handle_(tjInitCompress()), quality_(quality), subsampling_(subsampling) {}

TileJpegEncoder::~TileJpegEncoder() {
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
}

std::span<const std::uint8_t> TileJpegEncoder::Encode(const std::uint8_t* bgra, int width, int pitch,
                                                      int height) {
    if (!handle_ || width <= 0 || height <= 0)
        return {};
    const int sampling = subsampling_ == 444 ? TJSAMP_444 : TJSAMP_420;
    const unsigned long bound = tjBufSize(width, height, sampling);
    if (bound == static_cast<unsigned long>(-1))
        return {};
    // The buffer only grows: the largest strip so far fixes its size, and no strip reallocates it.
    if (out_.size() < bound)
        out_.resize(bound);
    unsigned char* target = out_.data();
    unsigned long size = out_.size();
    if (tjCompress2(static_cast<tjhandle>(handle_), bgra, width, pitch, height, TJPF_BGRA, &target, &size,
                    sampling, quality_, TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0)
        return {};
    return {out_.data(), static_cast<std::size_t>(size)};
}

TileJpegDecoder::TileJpegDecoder() : handle_(tjInitDecompress()) {}

TileJpegDecoder::~TileJpegDecoder() {
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
}

bool TileJpegDecoder::ReadSize(std::span<const std::uint8_t> jpeg, int& width, int& height) {
    if (!handle_ || jpeg.empty() || jpeg.size() > std::numeric_limits<unsigned long>::max())
        return false;
    int subsampling = 0, colourspace = 0;
    return tjDecompressHeader3(static_cast<tjhandle>(handle_), jpeg.data(),
                               static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                               &colourspace) == 0;
}

bool TileJpegDecoder::Decode(std::span<const std::uint8_t> jpeg, int width, int height, std::uint8_t* bgra,
                             int pitch) {
    int w = 0, h = 0;
    if (!ReadSize(jpeg, w, h) || w != width || h != height || pitch < width * 4)
        return false;
    return tjDecompress2(static_cast<tjhandle>(handle_), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                         bgra, width, pitch, height, TJPF_BGRA, TJFLAG_FASTDCT) == 0;
}

}  // namespace orvane
