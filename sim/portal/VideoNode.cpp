#include "sim/portal/VideoNode.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <chrono>
#include <mutex>
#include <utility>

namespace orvane::sim::portal {

namespace {

constexpr std::uint32_t kMaxDamageRects = 16;

std::uint32_t SpaFormat(PixelOrder order) {
    switch (order) {
        case PixelOrder::kBGRx:
            return SPA_VIDEO_FORMAT_BGRx;
        case PixelOrder::kBGRA:
            return SPA_VIDEO_FORMAT_BGRA;
        case PixelOrder::kRGBx:
            return SPA_VIDEO_FORMAT_RGBx;
        case PixelOrder::kRGBA:
            return SPA_VIDEO_FORMAT_RGBA;
    }
    return SPA_VIDEO_FORMAT_BGRx;
}

// The only format this node offers: the shape's pixel order and size, any rate up to its fps.
const spa_pod* EnumFormat(spa_pod_builder* b, const StreamShape& shape) {
    spa_rectangle size{static_cast<std::uint32_t>(shape.width), static_cast<std::uint32_t>(shape.height)};
    spa_fraction variable{0, 1}, most{static_cast<std::uint32_t>(shape.fps), 1}, least{1, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(SpaFormat(shape.order)), SPA_FORMAT_VIDEO_size,
        SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&most, &least, &most)));
}

}  // namespace

void InitPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

const char* PixelOrderName(PixelOrder order) {
    switch (order) {
        case PixelOrder::kBGRx:
            return "BGRx";
        case PixelOrder::kBGRA:
            return "BGRA";
        case PixelOrder::kRGBx:
            return "RGBx";
        case PixelOrder::kRGBA:
            return "RGBA";
    }
    return "?";
}

bool ParsePixelOrder(const std::string& name, PixelOrder& order) {
    for (PixelOrder o : {PixelOrder::kBGRx, PixelOrder::kBGRA, PixelOrder::kRGBx, PixelOrder::kRGBA}) {
        if (name == PixelOrderName(o)) {
            order = o;
            return true;
        }
    }
    return false;
}

bool ParseStill(const std::string& name, Still& still) {
    const std::pair<const char*, Still> names[] = {
        {"off", Still::kOff}, {"repeat", Still::kRepeat}, {"quiet", Still::kQuiet}};
    for (const auto& [text, value] : names) {
        if (name == text) {
            still = value;
            return true;
        }
    }
    return false;
}

// A quiet still stream stops after this many frames of a format (the consumer has the picture).
constexpr std::uint64_t kQuietAfter = 2;

struct VideoNodeCallbacks {
    static void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* self = static_cast<VideoNode*>(data);
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
            if (self->nodeId_ == SPA_ID_INVALID) {
                self->nodeId_ = pw_stream_get_node_id(self->stream_);
                pw_thread_loop_signal(self->loop_, false);
            }
        }
        switch (state) {
            case PW_STREAM_STATE_STREAMING:
                self->Arm(true);
                self->listener_(VideoNode::Event::kStreaming, self->frames_, {});
                break;
            case PW_STREAM_STATE_PAUSED:
                self->Arm(false);
                self->listener_(VideoNode::Event::kPaused, self->frames_, {});
                break;
            case PW_STREAM_STATE_ERROR:
                self->Arm(false);
                self->failure_ = error != nullptr ? error : "stream error";
                self->failed_ = true;
                pw_thread_loop_signal(self->loop_, false);
                self->listener_(VideoNode::Event::kError, self->frames_, self->failure_);
                break;
            default:
                break;
        }
    }

    static void ParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
        auto* self = static_cast<VideoNode*>(data);
        if (param == nullptr || id != SPA_PARAM_Format)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        self->width_ = static_cast<int>(info.size.width);
        self->height_ = static_cast<int>(info.size.height);
        self->stride_ = 4 * self->width_;
        self->negotiatedWidth_ = self->width_;
        self->negotiatedHeight_ = self->height_;
        self->sinceFormat_ = 0;
        self->UpdateFormatParams();
        // A quiet still stream that had stopped sends the picture at its new format.
        if (self->shape_.still == Still::kQuiet &&
            pw_stream_get_state(self->stream_, nullptr) == PW_STREAM_STATE_STREAMING)
            self->Arm(true);
        self->listener_(VideoNode::Event::kFormat, self->frames_,
                        std::to_string(self->width_) + "x" + std::to_string(self->height_) + " " +
                            PixelOrderName(self->shape_.order));
    }

    static void Process(void* data) {
        auto* self = static_cast<VideoNode*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
        if (b == nullptr)
            return;
        spa_buffer* buf = b->buffer;
        spa_data& d = buf->datas[0];
        const std::uint64_t need = static_cast<std::uint64_t>(self->stride_) * self->height_;
        if (d.data == nullptr || self->width_ <= 0 || d.maxsize < need) {
            pw_stream_queue_buffer(self->stream_, b);
            return;
        }
        const std::uint64_t n = self->frames_;
        const bool still = self->shape_.still != Still::kOff;
        std::vector<Rect> changed =
            self->picture_.Draw(static_cast<std::uint8_t*>(d.data), self->width_, self->height_,
                                self->stride_, self->shape_.order, still ? 0 : n);
        // A still picture changes only with its format: later buffers carry it with no damage.
        if (still && self->sinceFormat_ > 0)
            changed.clear();
        d.chunk->offset = 0;
        d.chunk->size = static_cast<std::uint32_t>(need);
        d.chunk->stride = self->stride_;
        d.chunk->flags = 0;
        if (auto* h = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
            h->flags = 0;
            h->offset = 0;
            h->seq = n;
            h->pts = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
            h->dts_offset = 0;
        }
        if (spa_meta* m = spa_buffer_find_meta(buf, SPA_META_VideoDamage)) {
            auto* r = static_cast<spa_meta_region*>(m->data);
            const std::size_t slots = m->size / sizeof(spa_meta_region);
            std::size_t used = 0;
            if (changed.size() < slots) {
                for (const Rect& c : changed)
                    r[used++].region = {
                        {c.x, c.y},
                        {static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height)}};
            } else if (slots > 0) {
                r[used++].region = {
                    {0, 0},
                    {static_cast<std::uint32_t>(self->width_), static_cast<std::uint32_t>(self->height_)}};
            }
            if (used < slots)
                r[used].region = {{0, 0}, {0, 0}};  // the end of the list
        }
        pw_stream_queue_buffer(self->stream_, b);
        self->frames_ = n + 1;
        if (++self->sinceFormat_ >= kQuietAfter && self->shape_.still == Still::kQuiet)
            self->Arm(false);
        self->listener_(VideoNode::Event::kFrame, n + 1, {});
    }

    static void Timer(void* data, std::uint64_t) {
        auto* self = static_cast<VideoNode*>(data);
        if (self->stream_ != nullptr)
            pw_stream_trigger_process(self->stream_);
    }
};

namespace {
const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = VideoNodeCallbacks::StateChanged;
    e.param_changed = VideoNodeCallbacks::ParamChanged;
    e.process = VideoNodeCallbacks::Process;
    return e;
}();
}  // namespace

VideoNode::VideoNode() {
    InitPipeWire();
}

VideoNode::~VideoNode() {
    Stop();
}

bool VideoNode::Start(const StreamShape& shape, Listener listener, std::string& error, int waitMs) {
    shape_ = shape;
    listener_ = std::move(listener);
    loop_ = pw_thread_loop_new("orvane-screencast", nullptr);
    if (loop_ == nullptr || pw_thread_loop_start(loop_) < 0) {
        error = "cannot start a PipeWire thread";
        return false;
    }
    pw_thread_loop_lock(loop_);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    core_ = context_ != nullptr ? pw_context_connect(context_, nullptr, 0) : nullptr;
    if (core_ == nullptr) {
        pw_thread_loop_unlock(loop_);
        error = "cannot connect to the PipeWire daemon";
        return false;
    }
    stream_ = pw_stream_new(core_, "orvane-screencast",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source",
                                              PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_MEDIA_CLASS, "Video/Source",
                                              PW_KEY_NODE_DESCRIPTION, "Simulated monitor", nullptr));
    auto* hook = new spa_hook{};
    hook_ = hook;
    pw_stream_add_listener(stream_, hook, &kStreamEvents, this);
    timer_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), VideoNodeCallbacks::Timer, this);

    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1] = {EnumFormat(&b, shape_)};
    const int rc = pw_stream_connect(
        stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    if (rc < 0) {
        pw_thread_loop_unlock(loop_);
        error = std::string("cannot publish the stream: ") + spa_strerror(rc);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (nodeId_ == SPA_ID_INVALID && !failed_ && std::chrono::steady_clock::now() < deadline)
        pw_thread_loop_timed_wait(loop_, 1);
    const bool ok = nodeId_ != SPA_ID_INVALID;
    if (!ok)
        error = failed_ ? "the stream failed: " + failure_ : "PipeWire gave the node no id in time";
    pw_thread_loop_unlock(loop_);
    return ok;
}

void VideoNode::Arm(bool on) {
    if (timer_ == nullptr)
        return;
    timespec value{0, on ? 1 : 0}, interval{0, on ? 1000000000L / std::max(1, shape_.fps) : 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer_, &value, &interval, false);
}

void VideoNode::UpdateFormatParams() {
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const int size = stride_ * height_;
    const spa_pod* params[3];
    std::uint32_t n = 0;
    params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride_), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    if (shape_.damage) {
        params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * kMaxDamageRects, sizeof(spa_meta_region),
                                     sizeof(spa_meta_region) * kMaxDamageRects)));
    }
    pw_stream_update_params(stream_, params, n);
}

void VideoNode::Resize(int width, int height) {
    if (loop_ == nullptr || stream_ == nullptr)
        return;
    pw_thread_loop_lock(loop_);
    shape_.width = width;
    shape_.height = height;
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1] = {EnumFormat(&b, shape_)};
    pw_stream_update_params(stream_, params, 1);
    pw_thread_loop_unlock(loop_);
}

void VideoNode::Stop() {
    if (loop_ == nullptr)
        return;
    pw_thread_loop_lock(loop_);
    if (timer_ != nullptr)
        pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), timer_);
    timer_ = nullptr;
    if (stream_ != nullptr)
        pw_stream_destroy(stream_);
    stream_ = nullptr;
    if (core_ != nullptr)
        pw_core_disconnect(core_);
    core_ = nullptr;
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_ != nullptr)
        pw_context_destroy(context_);
    context_ = nullptr;
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
    delete static_cast<spa_hook*>(hook_);
    hook_ = nullptr;
}

}  // namespace orvane::sim::portal
