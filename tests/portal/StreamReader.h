// The test's PipeWire consumer: one input stream on a node, over the restricted remote the portal
// handed out (a file descriptor), accepting 4-byte RGB layouts in memory buffers and asking for
// damage rectangles. It copies every frame it gets, so a test can look at the pixels, the format,
// the damage and the stream's states. Its own PipeWire thread; every accessor locks.
#pragma once

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::portal_test {

struct Frame {
    int width = 0, height = 0, stride = 0;
    std::uint32_t format = 0;  // SPA_VIDEO_FORMAT_*
    std::vector<std::uint8_t> pixels;
    std::vector<spa_region> damage;  // empty: the buffer had no damage meta
    bool damageMeta = false;
    // The pixel at (x, y) as 0xRRGGBB, whatever the byte order.
    std::uint32_t Rgb(int x, int y) const {
        const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(y) * stride + 4 * x;
        const bool bgr = format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_BGRA;
        const std::uint32_t r = bgr ? p[2] : p[0], g = p[1], b = bgr ? p[0] : p[2];
        return (r << 16) | (g << 8) | b;
    }
};

class StreamReader {
  public:
    // Takes `fd` (closed by PipeWire when the reader ends).
    StreamReader(int fd, std::uint32_t node) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("portal-test-reader", nullptr);
        pw_thread_loop_lock(loop_);
        pw_thread_loop_start(loop_);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
        if (core_ == nullptr) {
            pw_thread_loop_unlock(loop_);
            Note("error:connect");
            return;
        }
        stream_ = pw_stream_new(core_, "portal-test-reader",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = [](void* d, pw_stream_state, pw_stream_state s, const char* error) {
                static_cast<StreamReader*>(d)->Note(s == PW_STREAM_STATE_ERROR
                                                        ? std::string("error:") + (error ? error : "")
                                                        : pw_stream_state_as_string(s));
            };
            e.param_changed = [](void* d, std::uint32_t id, const spa_pod* param) {
                static_cast<StreamReader*>(d)->OnParam(id, param);
            };
            e.process = [](void* d) { static_cast<StreamReader*>(d)->OnProcess(); };
            return e;
        }();
        pw_stream_add_listener(stream_, &hook_, &events, this);
        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        spa_rectangle def{1280, 720}, least{1, 1}, most{8192, 8192};
        spa_fraction rate0{0, 1}, rateMax{1000, 1};
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&def, &least, &most),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate0, &rate0, &rateMax)))};
        pw_stream_connect(
            stream_, PW_DIRECTION_INPUT, node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                         PW_STREAM_FLAG_DONT_RECONNECT),
            params, 1);
        pw_thread_loop_unlock(loop_);
    }

    ~StreamReader() {
        pw_thread_loop_lock(loop_);
        if (stream_ != nullptr)
            pw_stream_destroy(stream_);
        if (core_ != nullptr)
            pw_core_disconnect(core_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Waits (with a limit) until `done` holds; `done` runs under the reader's lock.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, done);
    }
    bool WaitForFrames(std::uint64_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return WaitUntil([&] { return frames_ >= count; }, limit);
    }
    std::uint64_t frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    Frame last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }
    std::vector<std::string> states() {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    // Under the lock (inside WaitUntil): the state history and the last frame.
    const std::vector<std::string>& statesLocked() const { return states_; }
    const Frame& lastLocked() const { return last_; }
    std::uint64_t framesLocked() const { return frames_; }

  private:
    void Note(const std::string& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.push_back(state);
        changed_.notify_all();
    }

    void OnParam(std::uint32_t id, const spa_pod* param) {
        if (param == nullptr || id != SPA_PARAM_Format)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        format_ = info;
        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const int stride = 4 * static_cast<int>(info.size.width);
        const spa_pod* params[2] = {
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
                SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
                SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * static_cast<int>(info.size.height)),
                SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
                SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
                SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * 16, sizeof(spa_meta_region),
                                         sizeof(spa_meta_region) * 16)))};
        pw_stream_update_params(stream_, params, 2);
    }

    void OnProcess() {
        pw_buffer* b = pw_stream_dequeue_buffer(stream_);
        if (b == nullptr)
            return;
        const spa_data& d = b->buffer->datas[0];
        Frame f;
        f.width = static_cast<int>(format_.size.width);
        f.height = static_cast<int>(format_.size.height);
        f.format = format_.format;
        f.stride = d.chunk->stride > 0 ? d.chunk->stride : 4 * f.width;
        const std::size_t size = static_cast<std::size_t>(f.stride) * f.height;
        const bool whole = d.data != nullptr &&
                           d.chunk->offset + static_cast<std::uint64_t>(size) <= d.maxsize &&
                           d.chunk->size >= size;
        if (whole) {
            const auto* p = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;
            f.pixels.assign(p, p + size);
        }
        if (spa_meta* m = spa_buffer_find_meta(b->buffer, SPA_META_VideoDamage)) {
            f.damageMeta = true;
            spa_meta_region* r = nullptr;
            spa_meta_for_each(r, m) {
                if (!spa_meta_region_is_valid(r))
                    break;
                f.damage.push_back(r->region);
            }
        }
        pw_stream_queue_buffer(stream_, b);
        if (!whole)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = std::move(f);
        ++frames_;
        changed_.notify_all();
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook hook_{};
    spa_video_info_raw format_{};  // PipeWire thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> states_;
    Frame last_;
    std::uint64_t frames_ = 0;
};

}  // namespace orvane::portal_test
