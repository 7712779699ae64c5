// CScreenUp: screen up, the pad's own screen on the podium PC. Start sends the screen settings
// "[RC00008]", "[RC00009]start" and starts the capture thread; Stop sends "[RC00009]stop" and ends
// it; a display change of the pad restarts the capture thread for the new size (the frame numbers
// go on) and sends the settings again. Frames come from the capture thread by ownership and are sent
// here under the session's acknowledgement window; a dropped frame's tiles go with the next frame.
//
// Ownership: owned by the features object; uses the session (which outlives it).
// Thread: the GUI thread, the session's. The capture thread wakes it through an eventfd when a frame
// waits. The capture thread is joined by Stop(), the display change and the destructor; joining
// waits at most one change wait of the loop (100 ms).
#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "media/screenup/ScreenUpCaptureThread.h"

class QSocketNotifier;

namespace orvane {

class CSession;

struct ScreenUpOptions {
    std::string display;                // the X display to capture; empty = $DISPLAY
    std::function<QRect()> screenRect;  // the pad's primary screen in pixels; null = Qt's primary screen
    ScreenUpPacing pacing;
};

class CScreenUp : public QObject {
  public:
    explicit CScreenUp(CSession& session, ScreenUpOptions options = {});
    ~CScreenUp() override;

    bool running() const { return running_; }

    void Start();
    void Stop();
    // After the pad's display changed (the session has sent the new size already).
    void OnDisplayChanged();
    // The program ends: the capture thread ends, nothing is sent.
    void Shutdown();

    // The capture settings for the pad's primary screen now; sends "[RC00008]W,H,full,resize".
    void SendScreenSettings();

    const ScreenUpSettings& settings() const { return settings_; }
    // Frames sent and dropped by flow control since the last Start (tests, diagnostics).
    long framesSent() const { return sent_; }
    long framesDropped() const { return dropped_; }

  private:
    void StartThread();
    void EndThread();
    void Deliver(ScreenUpChannel& channel);
    QRect ScreenRect() const;

    CSession& session_;
    ScreenUpOptions options_;
    ScreenUpSettings settings_;
    bool running_ = false;
    std::uint32_t counter_ = 0;  // the frame counter while no capture thread runs
    std::shared_ptr<ScreenUpChannel> channel_;
    std::unique_ptr<ScreenUpCaptureThread> thread_;
    long sent_ = 0;
    long dropped_ = 0;
    int wakeFd_ = -1;  // eventfd: the capture thread's "a frame is waiting"
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvane
