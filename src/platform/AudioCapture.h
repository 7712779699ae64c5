// Loopback capture: what the pad plays, as it leaves the mix (the default playback device's monitor),
// in the device's own sample format. Sound up records it continuously.
//
// Contract: no threads inside. The caller owns the loop: it makes the capturer, calls Read() from one
// thread at a time (the thread that made the object, or one it handed the object to) and destroys it
// on that thread. Read() waits at most its time-out; Wake(), the one call allowed from any other
// thread (while the object lives), ends a wait at once, so the caller can wait long and still see its
// own stop flag soon. Nothing in here calls back into the caller. A block that Read() returns stays valid and
// unchanged until the next Read() or the object's end.
//
// Samples come as the device has them when it mixes in 16-bit integers, as 32-bit floats otherwise
// (the server converts 24- and 32-bit integer mixes without losing precision).
//
// The capturer follows the default playback device: when the user switches to another one (headphones
// plugged in), the next blocks come from the new device, possibly in another format (each block
// carries its own). The samples come from the sound server (another process) and are trusted only as
// far as their sizes, which the capturer checks against its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane {

enum class SampleType {
    kInt16,    // signed 16-bit, native byte order
    kFloat32,  // 32-bit float, full scale ±1.0, native byte order
};

struct AudioFormat {
    SampleType type = SampleType::kInt16;
    int rate = 0;      // frames per second
    int channels = 0;  // samples per frame, interleaved
    bool operator==(const AudioFormat&) const = default;

    int BytesPerSample() const { return type == SampleType::kInt16 ? 2 : 4; }
    int BytesPerFrame() const { return BytesPerSample() * channels; }
};

struct AudioBlock {
    AudioFormat format;
    const std::uint8_t* data = nullptr;  // `frames` whole frames, interleaved
    std::size_t frames = 0;
    bool silent = false;  // the server had no samples for this stretch (a gap): `data` holds zeros
};

class AudioCapture {
  public:
    enum class Result {
        kData,     // `block` holds at least one frame
        kNothing,  // no frames within the time-out (the server is late; they may still come)
        kIdle,     // no frames, and none will come: the device is suspended because nothing plays
        kFailed,   // permanent: the server went away or refused the recording; make a new capturer
    };

    virtual ~AudioCapture() = default;

    // The format of the device being recorded now (it changes when the default device changes).
    virtual AudioFormat Format() const = 0;
    // The name of the device being recorded now (for messages and logs).
    virtual std::string DeviceName() const = 0;

    // Waits up to `timeoutMs` for captured frames. On kFailed `error` (when given) says why.
    virtual Result Read(AudioBlock& block, int timeoutMs, std::string* error = nullptr) = 0;

    // Any thread: the Read() waiting now, or else the next one, returns at once (kNothing or kIdle
    // when no frames are there).
    virtual void Wake() = 0;
};

struct AudioCaptureOptions {
    // The sound server to use; empty: the session's own (PULSE_SERVER, then the user's runtime folder).
    std::string server;
    // The longest the connection and the first device query may take before MakeAudioCapture gives up.
    int connectTimeoutMs = 3000;
    // How much sound the server collects before it hands a block over: the capture latency, and how
    // often the reading thread wakes up while sound comes.
    int fragmentMs = 10;
    // The rate to record at; 0: the device's own. When the device runs at another rate the server
    // converts (once, before the monitor's samples reach us).
    int rate = 0;
    // Called between the connection's steps; returning true abandons the connection (null result,
    // `error` "cancelled"). From the calling thread only.
    bool (*cancelled)(void* context) = nullptr;
    void* cancelContext = nullptr;
};

// A capturer of the default playback device's monitor. Null, with the reason in `error` when given,
// when no sound server answers or it has no playback device to record.
std::unique_ptr<AudioCapture> MakeAudioCapture(const AudioCaptureOptions& options = {},
                                               std::string* error = nullptr);

}  // namespace orvane
