// CSoundUp: sound up, the sound that the pad plays sent to the podium PC as it plays, so a video on
// the pad is heard through the classroom's speakers. Start sends "[RC00011]start" and starts the
// capture thread; the thread records the default playback device's monitor (AudioCapture), turns it
// into 8 000-sample/s mono blocks (SoundStream) and hands each block to the session as a sound packet
// (kind 11). Stop sends "[RC00011]stop". When the capture cannot start or fails later (no sound
// server, the server went away or stopped answering) sound up stops itself the same way and tells its
// owner once. The capture (the server's stream and context) ends with the thread on every way out.
//
// Ownership: owned by the features object, made after the session and destroyed before it. The
// capture thread is owned here and joined by Stop(), Shutdown() and the destructor, so no packet is
// posted to the session after those return.
//
// Threads: every public call from the GUI thread (the session's thread). The capture thread only reads
// the running flag, posts packets through CSession::PostPacket and queues its failure back to this
// object; it never waits for the GUI thread, so joining it from the GUI thread cannot deadlock.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "media/soundup/SoundStream.h"
#include "platform/AudioCapture.h"
#include "util/Checks.h"

namespace orvane {

class CSession;

struct SoundUpSettings {
    // The server hands over one packet's worth of sound at a time, so the capture thread wakes about
    // once per packet it sends.
    SoundUpSettings() { capture.fragmentMs = kSoundPacketMs; }

    // The capture's connection; its rate is always 48 000 frames/s (see SoundUp.cpp).
    AudioCaptureOptions capture;
    SoundStreamTimings timings;
    // The longest one wait for recorded frames takes when no silence is due sooner (Stop() and
    // Shutdown() end a wait at once).
    int maxWaitMs = 1000;
    // The sound server answers nothing for this long while the device runs (no samples, no word that
    // it is idle): it is taken as gone (a server that hangs, or is stopped), as if it had closed.
    int stallLimitMs = 4000;
};

// Ends the capture of every sound-up object alive (as Shutdown() does), for a program that is about to
// leave without destroying them (its display is gone). The thread that made them.
void ShutdownEverySoundUp();

class CSoundUp : public QObject {
  public:
    // Called on the GUI thread when sound up has stopped itself after a failure ("[RC00011]stop" is
    // already sent): the owner unchecks its button and shows `text` to the teacher.
    using FailureHandler = std::function<void(const QString& text)>;

    // `session` may be null (a window without a session): nothing is sent then.
    CSoundUp(CSession* session, FailureHandler onFailure, SoundUpSettings settings = {});
    ~CSoundUp() override;
    CSoundUp(const CSoundUp&) = delete;
    CSoundUp& operator=(const CSoundUp&) = delete;

    bool running() const { return running_.load(); }

    // Off → on: "[RC00011]start" and the capture thread. False (with "[RC00011]stop" sent) when the
    // thread cannot be made.
    bool Start();
    // On → off: the flag cleared, "[RC00011]stop", the thread joined.
    void Stop();
    // The program's exit: the flag cleared and the thread joined; nothing is sent.
    void Shutdown();

    // For tests and the benchmark: sound packets handed to the session since the start.
    long packetsSent() const { return packetsSent_.load(); }

  private:
    void Capture(int generation);
    void OnCaptureFailed(int generation, bool wasRecording, const QString& reason);
    void Join();
    // Clears the running flag and ends the capture thread's wait; true when it was running.
    bool ClearRunning();
    void Send(bool start);

    const OwnerThread owner_;  // the GUI thread
    CSession* session_;
    FailureHandler onFailure_;
    SoundUpSettings settings_;
    std::atomic<bool> running_{false};
    std::atomic<long> packetsSent_{0};
    int generation_ = 0;
    std::thread thread_;
    // The capture thread's capturer while it has one, for waking it (guarded by captureLock_).
    std::mutex captureLock_;
    AudioCapture* capture_ = nullptr;
};

}  // namespace orvane
