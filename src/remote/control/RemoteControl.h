// CRemoteControl: the starter and owner of one remote-control run at a time. Start takes the
// direct connection from the session (direct mode), makes the frame sink and the control thread,
// waits (within a time limit) for the communication object, makes the view over it, raises the main
// window above the view and lets the control thread go. Stop closes in the order the podium PC
// expects: the view stops painting and forwarding, "[RC00005]", the close wait, the receive thread
// ends, the connection goes back to the session, the control thread ends, then the view and the
// sink are destroyed.
//
// Ownership: owned by the features object; uses the session, which outlives it.
// Thread: the GUI thread (the session's). Stop runs the event loop (user input excluded) until the
// control thread has ended, since the connection comes back by a blocking call to this thread.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/Packet.h"
#include "remote/control/CommunicationWnd.h"

class QWidget;

namespace orvane {

class CControlThread;
class CFrameSink;
class CRemoteView;
class CSession;

// What remote control asks of the features object. GUI thread; no call may destroy CRemoteControl.
class RemoteControlHost {
  public:
    // The podium PC's switch states ("[RH00003]" 1006, "[RH00004]" 1008).
    virtual void SwitchReported(int id, bool on) = 0;
    virtual void MonitorButtonReported(bool shown) = 0;
    // "[RC00007]": show the on-screen keyboard.
    virtual void KeyboardRequested() = 0;
    // The podium PC's connection was lost during remote control; remote control has ended.
    virtual void RemoteConnectionLost() = 0;
    // The main window, kept above the view (null: none).
    virtual QWidget* MainWindow() = 0;

  protected:
    ~RemoteControlHost() = default;
};

class CRemoteControl : public QObject, private CommunicationEvents {
  public:
    enum class StartResult {
        kStarted,
        kNoConnection,  // direct mode with the direct socket closed
        kTimedOut,      // the control thread was not ready in time; the start was undone
    };

    CRemoteControl(RemoteControlHost& host, CSession& session, RemoteControlTimings timings = {});
    ~CRemoteControl() override;
    CRemoteControl(const CRemoteControl&) = delete;
    CRemoteControl& operator=(const CRemoteControl&) = delete;

    bool running() const { return thread_ != nullptr; }
    StartResult Start();
    // Ends the run (nothing when none runs). Also the exit path.
    void Stop();

    // A screen frame read by the session (relay mode); dropped when no run takes it.
    void HandOverFrame(std::unique_ptr<CPacket> frame);
    // The session heard the podium PC's selected monitor (relay mode): the view follows.
    void MonitorSelected(int monitor);
    // A text for the podium PC while remote control runs: it goes through the control thread.
    void SendText(std::u16string text);
    // The monitor button: the next monitor after `lParam`.
    void RequestMonitor(int wParam, int lParam);
    // The pad's primary screen changed size.
    void OnDisplayChanged(QSize padScreen);

    // Tests: a hook run on the control thread before it reports ready.
    void SetBeforeReady(std::function<void()> hook) { beforeReady_ = std::move(hook); }
    CCommunicationWnd* communication() const;
    CFrameSink* sink() const { return sink_.get(); }
    CRemoteView* view() const { return view_.get(); }
    // How often the direct connection came back to the session (tests).
    int socketsReturned() const { return socketsReturned_; }

  private:
    // CommunicationEvents (GUI thread)
    void SwitchReported(int wParam, int id, bool on) override;
    void MonitorButtonReported(int wParam, bool shown) override;
    void KeyboardRequested() override;
    void TakeSocketBack(int descriptor, std::vector<std::uint8_t> pending) override;
    void ConnectionLost() override;

    void ReapAbandoned();

    RemoteControlHost& host_;
    CSession& session_;
    RemoteControlTimings timings_;
    std::function<void()> beforeReady_;

    std::unique_ptr<CFrameSink> sink_;
    std::unique_ptr<QObject> context_;  // the run's reports arrive on it; gone with the run
    std::unique_ptr<CControlThread> thread_;
    std::unique_ptr<CRemoteView> view_;
    // Control threads given up at start; they end on their own and are joined later.
    std::vector<std::unique_ptr<CControlThread>> abandoned_;
    bool stopping_ = false;
    bool lost_ = false;
    int socketsReturned_ = 0;
};

}  // namespace orvane
