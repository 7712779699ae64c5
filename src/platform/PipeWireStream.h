// PipeWireStream: one video stream of a PipeWire node, read on PipeWire's own thread into the latest
// picture (BGRA), which a capture thread takes. Used by the portal screen source: the portal gives us
// a connection (a descriptor to a restricted PipeWire remote) and the node of the chosen monitor.
//
// Threads: Start(), Fail() and the destructor from the owner's thread; Take() and Wait() from one
// thread at a time (the owner, or the capture thread it lent the source to); Failure(), HasPicture()
// from any thread. PipeWire's thread (made here, ended by the destructor) converts each buffer into
// the back picture under the lock (a buffer without damage information is compared with the latest
// picture first, and dropped when it is the same); Take() swaps it to the front. That work stays off
// PipeWire's data thread, which may run at real-time priority. `onEvent` is called on PipeWire's
// thread after the first picture and after a failure: it must only queue work to its owner.
//
// Buffers: the stream asks for memory it can map (MemPtr, MemFd); a compositor that offers only GPU
// buffers (DMA-BUF) is a permanent failure of its own kind. The buffers' sizes are checked against
// the negotiated format before a byte is read; the bytes themselves are the compositor's picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PixelConvert.h"
#include "platform/ScreenSource.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_pod;

namespace orvane {

class PipeWireStream {
  public:
    explicit PipeWireStream(std::function<void()> onEvent);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Connects over `fd` (owned from here on, closed on every path) to node `nodeId`. False with
    // Failure() set when PipeWire refuses at once; later failures come through onEvent.
    bool Start(int fd, std::uint32_t nodeId);

    // Marks the stream failed (the portal closed the session); wakes a waiting Wait(). The first
    // failure stays.
    void Fail(ScreenSourceFailure failure, const std::string& detail);

    ScreenSource::Result Take(CapturedScreen& screen);
    ScreenSource::Change Wait(int timeoutMs);
    ScreenSourceStatus Failure() const;
    bool HasPicture() const;
    // The size of the front picture (after a Take) or, before any, of the first picture.
    int Width() const;
    int Height() const;

  private:
    struct Hooks;
    void OnParamChanged(std::uint32_t id, const spa_pod* param);
    void OnStateChanged(int old, int state, const char* error);
    void OnProcess();
    void OnCoreError(std::uint32_t id, int res, const char* message);
    void FailLocked(ScreenSourceFailure failure, const std::string& detail);

    std::function<void()> onEvent_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    Hooks* hooks_ = nullptr;

    // The negotiated format (PipeWire's thread).
    PixelOrder order_ = PixelOrder::kBgrx;
    int formatWidth_ = 0;
    int formatHeight_ = 0;
    bool connected_ = false;  // the stream left the unconnected state once

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ScreenSourceStatus failure_;
    std::vector<std::uint8_t> back_;  // the newest picture, written by PipeWire's thread
    int backWidth_ = 0, backHeight_ = 0;
    std::vector<std::uint8_t> front_;  // the picture handed out by the last Take()
    int frontWidth_ = 0, frontHeight_ = 0;
    bool fresh_ = false;  // back_ is newer than front_
    bool havePicture_ = false;
    bool signalledFirst_ = false;
    // Where the pictures since the last Take() were drawn: the buffers' damage lists, or for a buffer
    // without one the band of rows that differ from the latest picture kept.
    std::vector<ScreenRect> pending_;
    bool pendingKnown_ = true;
    std::vector<ScreenRect> drawn_;         // handed out with the front picture
    std::vector<std::uint8_t> rowScratch_;  // one converted row while comparing (PipeWire's thread)
};

}  // namespace orvane
