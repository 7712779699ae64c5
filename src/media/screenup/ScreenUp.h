// CScreenUp: screen up, the pad's own screen on the podium PC. Start sends the screen settings
// "[RC00008]" and "[RC00009]start", opens a screen source (on a Wayland session the portal may ask the
// teacher first) and, once it is open, starts the capture thread with it; Stop sends "[RC00009]stop"
// and ends both. A display change of the pad, or pictures of a new size from the source, restart the
// capture thread for the new size (the frame numbers go on) after sending the settings again. When the
// source cannot open or fails later (no portal, the teacher refused, the desktop stopped sharing),
// screen up stops as the teacher's own tap would and tells its owner once. Frames come from the
// capture thread by ownership and are sent here under the session's acknowledgement window; a dropped
// frame's tiles go with the next frame.
//
// Ownership: owned by the features object; uses the session (which outlives it). Owns the source and
// lends it to the capture thread.
// Thread: the GUI thread, the session's. The capture thread or an encoding worker wakes it (WakeSignal)
// when a frame waits, and the capture thread queues its size and failure reports to it. The capture thread is
// joined by Stop(), the restarts and the destructor; joining waits at most one change wait of the loop (100
// ms).
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "media/screenup/ScreenUpCaptureThread.h"
#include "platform/ScreenSource.h"
#include "platform/WakeSignal.h"

namespace orvane {

class CSession;

struct ScreenUpOptions {
    ScreenSourceFactory makeSource;     // null = the session's own (MakeScreenSource)
    std::function<QRect()> screenRect;  // the pad's primary screen in pixels; null = Qt's primary screen
    ScreenUpPacing pacing;
};

class CScreenUp : public QObject {
  public:
    // Called on the GUI thread when screen up has stopped itself ("[RC00009]stop" already sent): the
    // owner unchecks its button and shows `text` to the teacher.
    using FailureHandler = std::function<void(const QString& text)>;

    explicit CScreenUp(CSession& session, ScreenUpOptions options = {}, FailureHandler onFailure = {});
    ~CScreenUp() override;

    bool running() const { return running_; }
    // Screen up runs but its source is still opening (the portal's dialog may be up).
    bool opening() const { return running_ && !thread_; }

    void Start();
    void Stop();
    // After the pad's display changed (the session has sent the new size already).
    void OnDisplayChanged();
    // The program ends: the capture thread ends, nothing is sent.
    void Shutdown();

    // The capture settings for the pad's screen now; sends "[RC00008]W,H,full,resize".
    void SendScreenSettings();

    const ScreenUpSettings& settings() const { return settings_; }
    // Frames sent and dropped by flow control since the last Start (tests, diagnostics).
    long framesSent() const { return sent_; }
    long framesDropped() const { return dropped_; }

    // The teacher's message for a source failure (string table).
    static QString FailureText(ScreenSourceFailure failure);

  private:
    void OnOpened(int generation, const ScreenSourceStatus& status);
    void OnSourceResized(int threadGeneration);
    void OnSourceFailed(int threadGeneration);
    void Fail(ScreenSourceFailure failure);
    ScreenUpSettings ComputeSettings() const;
    void StartThread();
    void EndThread();
    void Deliver(ScreenUpChannel& channel);
    QRect ScreenRect() const;

    CSession& session_;
    ScreenUpOptions options_;
    FailureHandler onFailure_;
    ScreenUpSettings settings_;
    bool running_ = false;
    int generation_ = 0;         // one per Start and Stop: an open completing late finds another
    int threadGeneration_ = 0;   // one per capture thread: its reports find another after a restart
    std::uint32_t counter_ = 0;  // the frame counter while no capture thread runs
    std::unique_ptr<ScreenSource> source_;
    bool sourceOpen_ = false;
    std::shared_ptr<ScreenUpChannel> channel_;
    std::unique_ptr<ScreenUpCaptureThread> thread_;
    long sent_ = 0;
    long dropped_ = 0;
    WakeSignal wake_;  // "a frame is waiting", from the capture thread or a worker
};

}  // namespace orvane
