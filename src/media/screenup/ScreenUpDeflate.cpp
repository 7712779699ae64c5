#include "media/screenup/ScreenUpDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

namespace orvane {

ScreenUpDeflate::ScreenUpDeflate(Engine engine, int level) : engine_(engine) {
    level_ = level >= 0 ? level : (engine == Engine::kZlib ? kZlibLevel : kLibdeflateLevel);
    if (engine_ == Engine::kLibdeflate)
        compressor_ = libdeflate_alloc_compressor(level_);
}

ScreenUpDeflate::~ScreenUpDeflate() {
    if (compressor_)
        libdeflate_free_compressor(compressor_);
}

std::span<const std::uint8_t> ScreenUpDeflate::Compress(std::span<const std::uint8_t> block) {
    if (engine_ == Engine::kLibdeflate) {
        if (!compressor_)
            return {};
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, block.size());
        if (out_.size() < bound)
            out_.resize(bound);
        const std::size_t size =
            libdeflate_zlib_compress(compressor_, block.data(), block.size(), out_.data(), out_.size());
        return {out_.data(), size};
    }
    uLongf size = compressBound(static_cast<uLong>(block.size()));
    if (out_.size() < size)
        out_.resize(size);
    if (compress2(out_.data(), &size, block.data(), static_cast<uLong>(block.size()), level_) != Z_OK)
        return {};
    return {out_.data(), static_cast<std::size_t>(size)};
}

}  // namespace orvane
