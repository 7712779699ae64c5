#include "remote/core/JpegRows.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

// After <cstdio>: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace orvane {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// setjmp of the JpegRows call that is running. Only libjpeg's own C frames lie between the two, so
// no destructor is skipped. Warnings (cut or corrupt data, which libjpeg decodes on with filler)
// only mark the strip as broken.
struct JpegRows::State {
    jpeg_decompress_struct info{};
    struct Errors {
        jpeg_error_mgr base;
        std::jmp_buf jump;
        bool broken = false;
    } errors{};
    bool fast = false;
    bool started = false;  // between a successful Start() and Finish()
    int rowsLeft = 0;

    static void OnError(j_common_ptr common) {
        std::longjmp(reinterpret_cast<Errors*>(common->err)->jump, 1);
    }
    static void OnMessage(j_common_ptr common, int level) {
        if (level < 0)  // a warning: the data is damaged
            reinterpret_cast<Errors*>(common->err)->broken = true;
    }
    static void Quiet(j_common_ptr) {}

    void Abandon() {
        jpeg_abort_decompress(&info);
        started = false;
        errors.broken = true;
    }

    // Kept out of the functions that call setjmp, so that no local of theirs changes after it.
    [[gnu::noinline]] static bool ReadRows(State& s, JSAMPROW* next, int count) {
        while (count > 0) {
            const JDIMENSION got = jpeg_read_scanlines(&s.info, next, static_cast<JDIMENSION>(count));
            if (got == 0)  // no suspension from memory: no row means no more data
                return false;
            next += got;
            count -= static_cast<int>(got);
            s.rowsLeft -= static_cast<int>(got);
        }
        return true;
    }
};

JpegRows::JpegRows(Upsampling upsampling) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.fast = upsampling == Upsampling::kFast;
    s.info.err = jpeg_std_error(&s.errors.base);
    s.errors.base.error_exit = &State::OnError;
    s.errors.base.emit_message = &State::OnMessage;
    s.errors.base.output_message = &State::Quiet;
    jpeg_create_decompress(&s.info);
}

JpegRows::~JpegRows() {
    jpeg_destroy_decompress(&state_->info);
}

bool JpegRows::Start(std::span<const std::uint8_t> jpeg, int width, int height) {
    State& s = *state_;
    if (s.started)
        jpeg_abort_decompress(&s.info);
    s.started = false;
    s.errors.broken = false;
    if (jpeg.empty() || width <= 0 || height <= 0)
        return false;
    if (setjmp(s.errors.jump)) {
        s.Abandon();
        return false;
    }
    jpeg_mem_src(&s.info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK ||
        s.info.image_width != static_cast<JDIMENSION>(width) ||
        s.info.image_height != static_cast<JDIMENSION>(height)) {
        s.Abandon();
        return false;
    }
    s.info.out_color_space = JCS_EXT_BGRA;
    s.info.dct_method = JDCT_IFAST;
    s.info.do_fancy_upsampling = s.fast ? FALSE : TRUE;
    jpeg_start_decompress(&s.info);
    if (s.info.output_width != static_cast<JDIMENSION>(width) ||
        s.info.output_height != static_cast<JDIMENSION>(height) || s.info.output_components != 4) {
        s.Abandon();
        return false;
    }
    s.started = true;
    s.rowsLeft = height;
    return true;
}

bool JpegRows::Read(std::uint8_t* const* rows, int count) {
    State& s = *state_;
    if (!s.started || count <= 0 || count > s.rowsLeft) {
        if (s.started)
            s.Abandon();
        return false;
    }
    if (setjmp(s.errors.jump)) {
        s.Abandon();
        return false;
    }
    if (!State::ReadRows(s, const_cast<JSAMPROW*>(rows), count)) {
        s.Abandon();
        return false;
    }
    return true;
}

bool JpegRows::Finish() {
    State& s = *state_;
    if (!s.started)
        return false;
    if (s.rowsLeft != 0) {
        s.Abandon();
        return false;
    }
    if (setjmp(s.errors.jump)) {
        s.Abandon();
        return false;
    }
    jpeg_finish_decompress(&s.info);
    s.started = false;
    return !s.errors.broken;
}

}  // namespace orvane
