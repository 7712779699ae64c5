// AudioCapture on the PulseAudio client library (PipeWire's pulse server speaks the same protocol):
// a record stream on the default sink's ".monitor" source, driven by a plain pa_mainloop that only
// runs inside the calling thread's Read() (no threads of our own, no threaded main loop). A
// subscription to server changes tells us when the default sink changes; the stream then moves to
// the new sink's monitor.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/AudioCapture.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// A single block never holds more than this many bytes (the server's fragments are far smaller);
// larger answers are handed over in pieces.
constexpr std::size_t kMaxBlockBytes = 1u << 20;

struct SinkInfo {
    bool done = false;
    bool found = false;
    std::string name;
    std::string monitor;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

struct ServerInfo {
    bool done = false;
    std::string defaultSink;
};

class PulseAudioCapture final : public AudioCapture {
  public:
    explicit PulseAudioCapture(const AudioCaptureOptions& options) : options_(options) {}

    ~PulseAudioCapture() override {
        CloseStream();
        if (context_ != nullptr) {
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr)
            pa_mainloop_free(loop_);
    }

    bool Open(std::string& error) {
        loop_ = pa_mainloop_new();
        if (loop_ == nullptr)
            return Fail(error, "cannot make the sound server's main loop");
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tavelon Orvane");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
        context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), "Tavelon Orvane", props);
        pa_proplist_free(props);
        if (context_ == nullptr)
            return Fail(error, "cannot make a sound server context");
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(options_.connectTimeoutMs);
        // No autospawn: the pad remote never starts a sound server of its own.
        if (pa_context_connect(context_, options_.server.empty() ? nullptr : options_.server.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Fail(error, std::string("no sound server: ") + pa_strerror(pa_context_errno(context_)));
        while (true) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return Fail(error,
                            std::string("no sound server: ") + pa_strerror(pa_context_errno(context_)));
            if (!IterateUntil(deadline, error))
                return false;
        }
        pa_context_set_subscribe_callback(context_, &PulseAudioCapture::OnSubscription, this);
        if (!WaitFor(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr), deadline,
                     error))
            return false;
        std::string sink;
        if (!QueryDefaultSink(sink, deadline, error))
            return false;
        return OpenStream(sink, deadline, error);
    }

    AudioFormat Format() const override { return format_; }
    std::string DeviceName() const override { return sinkName_; }

    Result Read(AudioBlock& block, int timeoutMs, std::string* error) override {
        if (!failed_.empty())
            return Failed(error);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        while (true) {
            if (!Maintain())
                return Failed(error);
            if (TakeBlock(block))
                return Result::kData;
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0 || woken_.exchange(false))
                return Suspended() ? Result::kIdle : Result::kNothing;
            if (!Iterate(static_cast<int>(std::min<long long>(left, 1000000)))) {
                failed_ = "the sound server's main loop failed";
                return Failed(error);
            }
        }
    }

    void Wake() override {
        woken_ = true;
        pa_mainloop_wakeup(loop_);
    }

  private:
    // --- the main loop, bounded ---

    bool Iterate(int timeoutUs) {
        return pa_mainloop_prepare(loop_, timeoutUs) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
               pa_mainloop_dispatch(loop_) >= 0;
    }

    // One round of the loop with the deadline's rest as time-out; false (with `error`) on time-out,
    // cancellation or a broken loop.
    bool IterateUntil(Clock::time_point deadline, std::string& error) {
        if (options_.cancelled != nullptr && options_.cancelled(options_.cancelContext))
            return Fail(error, "cancelled");
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Fail(error, "the sound server did not answer in time");
        // Short rounds, so a cancellation is seen soon.
        if (!Iterate(static_cast<int>(std::min<long long>(left, 20000))))
            return Fail(error, "the sound server's main loop failed");
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            return Fail(
                error, std::string("the sound server went away: ") + pa_strerror(pa_context_errno(context_)));
        return true;
    }

    bool WaitFor(pa_operation* op, Clock::time_point deadline, std::string& error) {
        if (op == nullptr)
            return Fail(error, std::string("sound server request refused: ") +
                                   pa_strerror(pa_context_errno(context_)));
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (!IterateUntil(deadline, error)) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
                return false;
            }
        }
        pa_operation_unref(op);
        return true;
    }

    // --- devices ---

    bool QueryDefaultSink(std::string& sink, Clock::time_point deadline, std::string& error) {
        ServerInfo info;
        if (!WaitFor(pa_context_get_server_info(context_, &PulseAudioCapture::OnServerInfo, &info), deadline,
                     error))
            return false;
        if (info.defaultSink.empty())
            return Fail(error, "the sound server has no playback device");
        sink = info.defaultSink;
        return true;
    }

    static void OnServerInfo(pa_context*, const pa_server_info* i, void* user) {
        auto* info = static_cast<ServerInfo*>(user);
        info->done = true;
        if (i != nullptr && i->default_sink_name != nullptr)
            info->defaultSink = i->default_sink_name;
    }

    static void OnSinkInfo(pa_context*, const pa_sink_info* i, int eol, void* user) {
        auto* info = static_cast<SinkInfo*>(user);
        if (eol != 0 || i == nullptr) {
            info->done = true;
            return;
        }
        info->found = true;
        info->name = i->name != nullptr ? i->name : "";
        info->monitor = i->monitor_source_name != nullptr ? i->monitor_source_name : "";
        info->spec = i->sample_spec;
        info->map = i->channel_map;
    }

    static void OnSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void* user) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<PulseAudioCapture*>(user)->serverChanged_ = true;
    }

    static void OnChangedServerInfo(pa_context*, const pa_server_info* i, void* user) {
        auto* self = static_cast<PulseAudioCapture*>(user);
        self->pendingQuery_ = false;
        if (i != nullptr && i->default_sink_name != nullptr && self->sinkName_ != i->default_sink_name)
            self->switchTo_ = i->default_sink_name;
    }

    bool OpenStream(const std::string& sink, Clock::time_point deadline, std::string& error) {
        SinkInfo info;
        if (!WaitFor(pa_context_get_sink_info_by_name(context_, sink.c_str(), &PulseAudioCapture::OnSinkInfo,
                                                      &info),
                     deadline, error))
            return false;
        if (!info.found || info.monitor.empty())
            return Fail(error, "the playback device \"" + sink + "\" has no monitor to record");
        if (!pa_sample_spec_valid(&info.spec) || info.spec.channels < 1)
            return Fail(error, "the playback device \"" + sink + "\" reports no usable format");

        pa_sample_spec spec{};
        spec.format = info.spec.format == PA_SAMPLE_S16NE ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
        spec.rate = options_.rate > 0 ? static_cast<uint32_t>(options_.rate) : info.spec.rate;
        spec.channels = info.spec.channels;
        pa_channel_map map = info.map;
        if (!pa_channel_map_valid(&map) || map.channels != spec.channels)
            pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

        stream_ = pa_stream_new(context_, "sound up", &spec, &map);
        if (stream_ == nullptr)
            return Fail(error, std::string("cannot make a record stream: ") +
                                   pa_strerror(pa_context_errno(context_)));
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(
            pa_usec_to_bytes(static_cast<pa_usec_t>(options_.fragmentMs) * 1000, &spec));
        // Never moved elsewhere by the server: when this sink goes away the stream fails and we
        // follow the new default ourselves (instead of being moved to, say, a microphone).
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, info.monitor.c_str(), &attr, flags) < 0)
            return Fail(error, std::string("cannot record \"") + info.monitor +
                                   "\": " + pa_strerror(pa_context_errno(context_)));
        while (true) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                return Fail(error, std::string("cannot record \"") + info.monitor +
                                       "\": " + pa_strerror(pa_context_errno(context_)));
            if (!IterateUntil(deadline, error))
                return false;
        }
        sinkName_ = info.name;
        format_.type = spec.format == PA_SAMPLE_S16NE ? SampleType::kInt16 : SampleType::kFloat32;
        format_.rate = static_cast<int>(spec.rate);
        format_.channels = spec.channels;
        carry_.clear();
        return true;
    }

    void CloseStream() {
        if (stream_ == nullptr)
            return;
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Follows server changes and a lost stream; false when the capture cannot go on.
    bool Maintain() {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            failed_ = std::string("the sound server went away: ") + pa_strerror(pa_context_errno(context_));
            return false;
        }
        if (serverChanged_ && !pendingQuery_) {
            serverChanged_ = false;
            if (pa_operation* op =
                    pa_context_get_server_info(context_, &PulseAudioCapture::OnChangedServerInfo, this)) {
                pendingQuery_ = true;
                pa_operation_unref(op);
            }
        }
        const bool lost = stream_ == nullptr || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
        if (!lost && switchTo_.empty())
            return true;
        std::string sink = switchTo_;
        switchTo_.clear();
        CloseStream();
        std::string error;
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(options_.connectTimeoutMs);
        if (sink.empty() && !QueryDefaultSink(sink, deadline, error)) {
            failed_ = error;
            return false;
        }
        if (!OpenStream(sink, deadline, error)) {
            failed_ = error;
            return false;
        }
        return true;
    }

    // The server suspended the sink (and with it its monitor) because nothing plays.
    bool Suspended() const {
        return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY &&
               pa_stream_is_suspended(stream_) == 1;
    }

    // Moves what the stream holds into `block` (whole frames; a partial frame waits for its rest).
    bool TakeBlock(AudioBlock& block) {
        if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY)
            return false;
        const std::size_t frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
        bool hole = false;
        while (true) {
            const void* data = nullptr;
            std::size_t size = 0;
            if (pa_stream_peek(stream_, &data, &size) < 0 || size == 0)
                break;
            size = std::min(size, kMaxBlockBytes);
            // A hole (no samples for this stretch) reads as silence of its length.
            if (data == nullptr) {
                hole = true;
                buffer_.assign(carry_.begin(), carry_.end());
                buffer_.resize(buffer_.size() + size, 0);
            } else {
                buffer_.assign(carry_.begin(), carry_.end());
                const auto* bytes = static_cast<const std::uint8_t*>(data);
                buffer_.insert(buffer_.end(), bytes, bytes + size);
            }
            pa_stream_drop(stream_);
            const std::size_t whole = buffer_.size() / frameBytes * frameBytes;
            carry_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(whole), buffer_.end());
            buffer_.resize(whole);
            if (whole == 0)
                continue;
            block.format = format_;
            block.data = buffer_.data();
            block.frames = whole / frameBytes;
            block.silent = hole;
            return true;
        }
        return false;
    }

    bool Fail(std::string& error, std::string why) {
        error = std::move(why);
        return false;
    }
    Result Failed(std::string* error) const {
        if (error != nullptr)
            *error = failed_;
        return Result::kFailed;
    }

    AudioCaptureOptions options_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string sinkName_;
    AudioFormat format_;
    std::vector<std::uint8_t> buffer_;  // the block handed out last
    std::vector<std::uint8_t> carry_;   // the start of a frame whose rest has not come yet
    bool serverChanged_ = false;
    bool pendingQuery_ = false;
    std::string switchTo_;
    std::string failed_;
    std::atomic<bool> woken_{false};  // set by Wake() on any thread
};

}  // namespace

std::unique_ptr<AudioCapture> MakeAudioCapture(const AudioCaptureOptions& options, std::string* error) {
    auto capture = std::make_unique<PulseAudioCapture>(options);
    std::string why;
    if (!capture->Open(why)) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    return capture;
}

}  // namespace orvane
