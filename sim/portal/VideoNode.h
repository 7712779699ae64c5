// One published PipeWire video node of the simulated screen cast: a driving output stream that
// draws the moving test picture (TestPicture) in memory buffers at a steady rate while a consumer is
// linked, with the header meta and optional damage rectangles.
//
// Threads: the public calls come from one owner thread (the backend's main thread). The stream lives
// on a PipeWire thread loop of its own; the listener is called on that thread and must not call back
// into the node (the backend posts to its own thread). Stop() (or the destructor) ends the node and
// joins that thread; after it returns no listener call is running or will come.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/portal/TestPicture.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_source;

namespace orvane::sim::portal {

// A picture that does not change: the stream keeps sending it (each buffer's damage empty after the
// first) or stops sending once the consumer has it, as a compositor does when nothing is drawn.
enum class Still { kOff, kRepeat, kQuiet };

struct StreamShape {
    int width = 1280;
    int height = 720;
    PixelOrder order = PixelOrder::kBGRx;
    bool damage = false;  // offer SPA_META_VideoDamage
    int fps = 30;
    Still still = Still::kOff;
};

// pw_init, once per process (any thread).
void InitPipeWire();

const char* PixelOrderName(PixelOrder order);
bool ParsePixelOrder(const std::string& name, PixelOrder& order);
// "off", "repeat", "quiet".
bool ParseStill(const std::string& name, Still& still);

class VideoNode {
  public:
    enum class Event {
        kStreaming,  // a consumer is linked and frames flow
        kPaused,     // no consumer (or it paused)
        kFormat,     // a format was fixed with a consumer (detail "WxH FORMAT")
        kError,      // the stream failed (detail: PipeWire's message)
        kFrame,      // one more frame was queued
    };
    using Listener = std::function<void(Event event, std::uint64_t frames, const std::string& detail)>;

    VideoNode();
    ~VideoNode();
    VideoNode(const VideoNode&) = delete;
    VideoNode& operator=(const VideoNode&) = delete;

    // Connects to the PipeWire daemon named by this process's environment (PIPEWIRE_RUNTIME_DIR,
    // XDG_RUNTIME_DIR) and publishes the node; returns once PipeWire gave it an id (at most
    // `waitMs`), false with `error` otherwise.
    bool Start(const StreamShape& shape, Listener listener, std::string& error, int waitMs = 5000);
    std::uint32_t nodeId() const { return nodeId_; }
    // Offers only the new size: the consumer renegotiates and gets the picture at that size.
    void Resize(int width, int height);
    // Removes the node (the consumer sees its stream end) and ends the thread. Idempotent.
    void Stop();
    std::uint64_t frames() const { return frames_; }
    // The negotiated size (0 before a consumer fixed a format).
    int width() const { return negotiatedWidth_; }
    int height() const { return negotiatedHeight_; }

  private:
    friend struct VideoNodeCallbacks;  // the PipeWire callbacks, in VideoNode.cpp
    void UpdateFormatParams();
    void Arm(bool on);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_source* timer_ = nullptr;
    void* hook_ = nullptr;  // the stream listener's spa_hook
    Listener listener_;
    // Written under the loop's lock; the owner reads nodeId_ after Start returned.
    StreamShape shape_;
    int width_ = 0, height_ = 0, stride_ = 0;  // the negotiated format
    std::atomic<std::uint32_t> nodeId_{0xffffffffu};
    std::atomic<bool> failed_{false};
    std::string failure_;
    std::atomic<std::uint64_t> frames_{0};
    std::uint64_t sinceFormat_ = 0;  // frames since the format was fixed (the loop's thread)
    std::atomic<int> negotiatedWidth_{0}, negotiatedHeight_{0};
    TestPicture picture_;
};

}  // namespace orvane::sim::portal
