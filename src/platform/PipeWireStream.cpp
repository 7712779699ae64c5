#include "platform/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orvane {

namespace {

// More drawn rectangles than this between two takes count as "drawn anywhere".
constexpr std::size_t kMaxDrawn = 32;
// Damage regions asked for per buffer.
constexpr int kDamageRegions = 16;
// The largest picture accepted (each side).
constexpr int kMaxSide = 16384;

// The first and last rows in which `src` (in `order`, rows `srcPitch` apart) differs from `latest`
// (BGRA, rows width * 4 apart), both `width` × `height`; false when every row is the same. Rows of
// the RGB orders are converted into `scratch` first; BGRx and BGRA compare as they stand (their
// conversion is a copy).
bool ChangedRows(PixelOrder order, const std::uint8_t* src, int srcPitch, const std::uint8_t* latest,
                 int width, int height, std::vector<std::uint8_t>& scratch, int& first, int& last) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const bool swaps = order == PixelOrder::kRgbx || order == PixelOrder::kRgba;
    if (swaps)
        scratch.resize(rowBytes);
    auto differs = [&](int y) {
        const std::uint8_t* row = src + static_cast<std::size_t>(y) * srcPitch;
        if (swaps) {
            ConvertToBgra(order, row, srcPitch, scratch.data(), static_cast<int>(rowBytes), width, 1);
            row = scratch.data();
        }
        return std::memcmp(row, latest + y * rowBytes, rowBytes) != 0;
    };
    first = 0;
    while (first < height && !differs(first))
        ++first;
    if (first == height)
        return false;
    last = height - 1;
    while (last > first && !differs(last))
        --last;
    return true;
}

void InitPipeWireOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

// PipeWire's C callbacks, forwarding to the object.
struct PipeWireStream::Hooks {
    PipeWireStream* self = nullptr;
    spa_hook streamListener{};
    spa_hook coreListener{};
    pw_stream_events streamEvents{};
    pw_core_events coreEvents{};
};

PipeWireStream::PipeWireStream(std::function<void()> onEvent) : onEvent_(std::move(onEvent)) {}

PipeWireStream::~PipeWireStream() {
    if (loop_)
        pw_thread_loop_stop(loop_);  // PipeWire's thread has ended: nothing below races with it
    if (stream_)
        pw_stream_destroy(stream_);
    if (core_)
        pw_core_disconnect(core_);
    if (context_)
        pw_context_destroy(context_);
    if (loop_)
        pw_thread_loop_destroy(loop_);
    delete hooks_;
}

bool PipeWireStream::Start(int fd, std::uint32_t nodeId) {
    InitPipeWireOnce();
    hooks_ = new Hooks;
    hooks_->self = this;
    hooks_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    hooks_->streamEvents.state_changed = [](void* data, pw_stream_state old, pw_stream_state state,
                                            const char* error) {
        static_cast<Hooks*>(data)->self->OnStateChanged(old, state, error);
    };
    hooks_->streamEvents.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        static_cast<Hooks*>(data)->self->OnParamChanged(id, param);
    };
    hooks_->streamEvents.process = [](void* data) { static_cast<Hooks*>(data)->self->OnProcess(); };
    hooks_->coreEvents.version = PW_VERSION_CORE_EVENTS;
    hooks_->coreEvents.error = [](void* data, uint32_t id, int, int res, const char* message) {
        static_cast<Hooks*>(data)->self->OnCoreError(id, res, message);
    };

    loop_ = pw_thread_loop_new("orvane-screen", nullptr);
    if (!loop_) {
        ::close(fd);
        Fail(ScreenSourceFailure::kStreamEnded, "cannot make PipeWire's thread");
        return false;
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        ::close(fd);
        Fail(ScreenSourceFailure::kStreamEnded, "cannot start PipeWire's thread");
        return false;
    }
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect_fd(context_, fd, nullptr, 0);  // takes the descriptor, even on failure
    bool ok = core_ != nullptr;
    if (ok) {
        pw_core_add_listener(core_, &hooks_->coreListener, &hooks_->coreEvents, hooks_);
        stream_ = pw_stream_new(
            core_, "Tavelon Orvane screen",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                              "Screen", PW_KEY_NODE_DONT_RECONNECT, "true", nullptr));
        ok = stream_ != nullptr;
    }
    if (ok) {
        pw_stream_add_listener(stream_, &hooks_->streamListener, &hooks_->streamEvents, hooks_);
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle sizeDefault{1920, 1080}, sizeMin{1, 1}, sizeMax{kMaxSide, kMaxSide};
        spa_fraction rateDefault{30, 1}, rateMin{0, 1}, rateMax{144, 1};
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
        ok = pw_stream_connect(
                 stream_, PW_DIRECTION_INPUT, nodeId,
                 static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                 params, 1) == 0;
    }
    pw_thread_loop_unlock(loop_);
    if (!ok)
        Fail(ScreenSourceFailure::kStreamEnded,
             "PipeWire refused the stream of node " + std::to_string(nodeId));
    return ok;
}

void PipeWireStream::OnParamChanged(std::uint32_t id, const spa_pod* param) {
    if (id != SPA_PARAM_Format || param == nullptr)
        return;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    PixelOrder order = PixelOrder::kBgrx;
    switch (info.format) {
        case SPA_VIDEO_FORMAT_BGRx:
            order = PixelOrder::kBgrx;
            break;
        case SPA_VIDEO_FORMAT_BGRA:
            order = PixelOrder::kBgra;
            break;
        case SPA_VIDEO_FORMAT_RGBx:
            order = PixelOrder::kRgbx;
            break;
        case SPA_VIDEO_FORMAT_RGBA:
            order = PixelOrder::kRgba;
            break;
        default:
            Fail(ScreenSourceFailure::kStreamEnded, "the stream chose a pixel format we did not offer");
            return;
    }
    if (info.size.width == 0 || info.size.height == 0 || info.size.width > kMaxSide ||
        info.size.height > kMaxSide) {
        Fail(ScreenSourceFailure::kStreamEnded, "the stream's picture size is out of range");
        return;
    }
    const int width = static_cast<int>(info.size.width), height = static_cast<int>(info.size.height);
    order_ = order;
    formatWidth_ = width;
    formatHeight_ = height;

    // Memory we can map, never GPU buffers; the drawn regions where the compositor knows them.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const int stride = width * 4;
    const spa_pod* params[2];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(static_cast<int>(sizeof(spa_meta_region)) * kDamageRegions,
                                 static_cast<int>(sizeof(spa_meta_region)),
                                 static_cast<int>(sizeof(spa_meta_region)) * kDamageRegions)));
    pw_stream_update_params(stream_, params, 2);
}

void PipeWireStream::OnStateChanged(int, int state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR) {
        Fail(ScreenSourceFailure::kStreamEnded, std::string("stream error: ") + (error ? error : "?"));
    } else if (state == PW_STREAM_STATE_UNCONNECTED) {
        if (connected_)
            Fail(ScreenSourceFailure::kStreamEnded, "the stream was disconnected");
    } else {
        connected_ = true;
    }
}

void PipeWireStream::OnCoreError(std::uint32_t id, int res, const char* message) {
    // Errors of other objects (a failed sync) are not the stream's end; the core's own are.
    if (id == PW_ID_CORE || res == -EPIPE)
        Fail(ScreenSourceFailure::kStreamEnded, std::string("PipeWire: ") + (message ? message : "?"));
}

void PipeWireStream::OnProcess() {
    bool first = false;
    // Whether a buffer of this batch named a drawn rectangle in its damage list.
    bool drawnSomewhere = false;
    // Whether a buffer of this batch came without a damage list: where it was drawn is found below
    // by comparing the picture with the latest one kept.
    bool drawnUnknown = false;
    pw_buffer* newest = nullptr;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream_)) {
        spa_buffer* spa = buffer->buffer;
        if (spa->n_datas < 1) {
            pw_stream_queue_buffer(stream_, buffer);
            continue;
        }
        const spa_data& data = spa->datas[0];
        if (data.type == SPA_DATA_DmaBuf) {
            pw_stream_queue_buffer(stream_, buffer);
            if (newest)
                pw_stream_queue_buffer(stream_, newest);
            Fail(ScreenSourceFailure::kDmaBufOnly, "the compositor sent DMA-BUF buffers");
            return;
        }
        if (data.data == nullptr || data.chunk == nullptr || data.chunk->size == 0 ||
            (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            pw_stream_queue_buffer(stream_, buffer);  // no picture in it (a cursor-only update)
            continue;
        }
        // Where this buffer was drawn, collected for the next Take() even when a newer one wins.
        {
            std::lock_guard lock(mutex_);
            const auto* meta = static_cast<const spa_meta*>(spa_buffer_find_meta(spa, SPA_META_VideoDamage));
            bool any = false;
            if (meta != nullptr) {
                const spa_meta_region* region;
                spa_meta_for_each(region, meta) {
                    if (!spa_meta_region_is_valid(region))
                        break;
                    any = true;
                    if (!pendingKnown_)
                        break;
                    if (pending_.size() >= kMaxDrawn) {
                        pendingKnown_ = false;
                        break;
                    }
                    // The compositor's numbers are clamped before anyone adds them up.
                    pending_.push_back(
                        {std::clamp<std::int32_t>(region->region.position.x, 0, kMaxSide),
                         std::clamp<std::int32_t>(region->region.position.y, 0, kMaxSide),
                         static_cast<int>(std::min<std::uint32_t>(region->region.size.width, kMaxSide)),
                         static_cast<int>(std::min<std::uint32_t>(region->region.size.height, kMaxSide))});
                }
            }
            drawnUnknown = drawnUnknown || meta == nullptr;
            drawnSomewhere = drawnSomewhere || any;
        }
        if (newest)
            pw_stream_queue_buffer(stream_, newest);
        newest = buffer;
    }
    if (!newest)
        return;
    if (!drawnSomewhere && !drawnUnknown) {
        std::lock_guard lock(mutex_);
        // Nothing drawn since the picture already kept at this size: no copy, nothing fresh.
        if (havePicture_ && backWidth_ == formatWidth_ && backHeight_ == formatHeight_) {
            pw_stream_queue_buffer(stream_, newest);
            return;
        }
    }
    const spa_data& data = newest->buffer->datas[0];
    const int width = formatWidth_, height = formatHeight_;
    const PixelOrder order = order_;
    const int stride = data.chunk->stride != 0 ? data.chunk->stride : width * 4;
    const std::uint64_t offset = data.chunk->offset;
    // The picture must lie inside the mapped memory: checked in 64 bits before a byte is read.
    const bool fits =
        width > 0 && height > 0 && stride >= width * 4 &&
        offset + static_cast<std::uint64_t>(stride) * (height - 1) + static_cast<std::uint64_t>(width) * 4 <=
            data.maxsize;
    const std::uint8_t* src = static_cast<const std::uint8_t*>(data.data) + offset;
    if (fits) {
        std::lock_guard lock(mutex_);
        // Rows [fromRow, toRow] of back_ are written; the rest already holds this picture.
        int fromRow = 0, toRow = height - 1;
        if (drawnUnknown) {
            // The latest picture kept (back_ while not taken, else the front one Take() handed out,
            // which nobody writes while we hold the lock) tells where this one was drawn: a
            // compositor that repeats an unchanged picture without damage lists costs one read.
            const bool latestIsBack = fresh_;
            const std::vector<std::uint8_t>& latest = latestIsBack ? back_ : front_;
            const int latestWidth = latestIsBack ? backWidth_ : frontWidth_;
            const int latestHeight = latestIsBack ? backHeight_ : frontHeight_;
            int firstRow = 0, lastRow = 0;
            if (!havePicture_ || latestWidth != width || latestHeight != height) {
                pendingKnown_ = false;
            } else if (!ChangedRows(order, src, stride, latest.data(), width, height, rowScratch_, firstRow,
                                    lastRow)) {
                pw_stream_queue_buffer(stream_, newest);  // the same picture again
                return;
            } else {
                if (pending_.size() >= kMaxDrawn)
                    pendingKnown_ = false;
                else if (pendingKnown_)
                    pending_.push_back({0, firstRow, width, lastRow - firstRow + 1});
                if (latestIsBack) {
                    fromRow = firstRow;
                    toRow = lastRow;
                }
            }
        }
        if (backWidth_ != width || backHeight_ != height) {
            back_.resize(static_cast<std::size_t>(width) * height * 4);  // only when the size changes
            backWidth_ = width;
            backHeight_ = height;
            pendingKnown_ = false;
            fromRow = 0;
            toRow = height - 1;
        }
        ConvertToBgra(order, src + static_cast<std::size_t>(fromRow) * stride, stride,
                      back_.data() + static_cast<std::size_t>(fromRow) * width * 4, width * 4, width,
                      toRow - fromRow + 1);
        fresh_ = true;
        havePicture_ = true;
        if (!signalledFirst_)
            first = signalledFirst_ = true;
    }
    pw_stream_queue_buffer(stream_, newest);
    if (fits)
        changed_.notify_all();
    if (first && onEvent_)
        onEvent_();
}

void PipeWireStream::Fail(ScreenSourceFailure failure, const std::string& detail) {
    {
        std::lock_guard lock(mutex_);
        if (!failure_.ok())
            return;
        failure_ = {failure, detail};
    }
    changed_.notify_all();
    if (onEvent_)
        onEvent_();
}

ScreenSource::Result PipeWireStream::Take(CapturedScreen& screen) {
    std::lock_guard lock(mutex_);
    if (!failure_.ok())
        return ScreenSource::Result::kPermanent;
    if (!havePicture_)
        return ScreenSource::Result::kTemporary;
    if (fresh_) {
        front_.swap(back_);
        std::swap(frontWidth_, backWidth_);
        std::swap(frontHeight_, backHeight_);
        if (frontWidth_ != backWidth_ || frontHeight_ != backHeight_) {
            // The old front is now the back: the next picture sizes it again.
            back_.resize(static_cast<std::size_t>(frontWidth_) * frontHeight_ * 4);
            backWidth_ = frontWidth_;
            backHeight_ = frontHeight_;
        }
        drawn_.swap(pending_);
        pending_.clear();
        const bool known = pendingKnown_;
        pendingKnown_ = true;
        fresh_ = false;
        screen = {front_.data(), frontWidth_, frontHeight_, frontWidth_ * 4, known ? &drawn_ : nullptr};
    } else {
        drawn_.clear();  // nothing new: nothing drawn
        screen = {front_.data(), frontWidth_, frontHeight_, frontWidth_ * 4, &drawn_};
    }
    return ScreenSource::Result::kOk;
}

ScreenSource::Change PipeWireStream::Wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!fresh_ && failure_.ok() && timeoutMs > 0)
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return fresh_ || !failure_.ok(); });
    return fresh_ || !failure_.ok() ? ScreenSource::Change::kChanged : ScreenSource::Change::kUnchanged;
}

ScreenSourceStatus PipeWireStream::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

bool PipeWireStream::HasPicture() const {
    std::lock_guard lock(mutex_);
    return havePicture_;
}

int PipeWireStream::Width() const {
    std::lock_guard lock(mutex_);
    return frontWidth_ != 0 ? frontWidth_ : backWidth_;
}

int PipeWireStream::Height() const {
    std::lock_guard lock(mutex_);
    return frontHeight_ != 0 ? frontHeight_ : backHeight_;
}

}  // namespace orvane
