// CFeatures: the pad remote's features behind the main window's buttons — remote control, the
// on-screen keyboard, screen up, sound up, the note tool, the student pads' touch lock, the
// broadcast switch and the monitor choice. The window forwards a tap's command id, the session's
// frames and monitor reports, and the display change; the features tell the window which buttons
// are checked or shown through FeatureHost. Each feature lives in its own folder and is wired here.
//
// Ownership: owned by the main window, made after the session (which it uses but does not own) and
// destroyed before it; Shutdown() ends every running feature first (the exit path).
// Thread: the GUI thread.
#pragma once

#include <memory>

#include "features/FeatureHost.h"
#include "media/screenup/ScreenUp.h"
#include "notetool/NoteToolHost.h"
#include "protocol/Packet.h"
#include "remote/control/RemoteControl.h"
#include "util/Checks.h"

namespace orvane {

class CSession;
class CNoteToolDlg;
class CSoundUp;
class OnScreenKeyboard;

// Command ids of the feature buttons.
enum FeatureCommand : int {
    kCmdRemoteControl = 1001,
    kCmdKeyboard = 1003,
    kCmdScreenUp = 1004,
    kCmdSoundUp = 1005,
    kCmdTouchLock = 1006,
    kCmdNoteTool = 1007,
    kCmdBroadcast = 1008,
    kCmdMonitor = 1630,
};

class CFeatures : private NoteToolHost, private RemoteControlHost {
  public:
    // `session` may be null (the window without a session, in layout tests): every feature that
    // needs the podium PC then refuses as it does without a connection.
    // `screenUpOptions`: where screen up's pictures come from (tests give their own sources).
    CFeatures(FeatureHost& host, CSession* session, RemoteControlTimings remoteTimings = {},
              ScreenUpOptions screenUpOptions = {});
    ~CFeatures();
    CFeatures(const CFeatures&) = delete;
    CFeatures& operator=(const CFeatures&) = delete;

    // A feature button was tapped. False for ids that are not feature commands.
    bool OnCommand(int id);

    // A screen frame of the podium PC (relay mode: read by the session), owned from here on.
    void HandOverFrame(std::unique_ptr<CPacket> frame);
    // The podium PC reported its selected monitor.
    void MonitorSelected(int monitor);
    // After the window's relayout for a new screen size.
    void OnDisplayChanged();
    // After the main window raised itself to the top: the note palette goes back above it.
    void AfterMainWindowRaised();

    // The note palette, once the note-tool button has been tapped (null before).
    CNoteToolDlg* NoteToolPalette() const { return noteTool_.get(); }

    // The exit path: every running feature ends (its threads joined, its windows closed).
    void Shutdown();
    // The session ended (the lost connection too): sound up's capture ends at once, so the sound
    // server's stream and shared memory are given back while the closing message is still up.
    void SessionEnded();
    // The exit question was answered Yes: the remote view closes before the window ends.
    void StopRemoteControl();

    // Screen up's capture and sending (null without a session). Tests read its state.
    CScreenUp* screenUp() const { return screenUp_.get(); }
    // Remote control's starter (null without a session). Tests read its state.
    CRemoteControl* remoteControl() const { return remote_.get(); }

  private:
    void RemoteControl();
    void Keyboard();
    void ScreenUp();
    void SoundUp();
    void Switch(int id);  // touch lock, broadcast
    void NoteTool();
    void Monitor();
    // When remote control starts: the note surface closes without a question and the palette hides.
    void ResetNoteTool();
    // Remote control and screen up exclude each other.
    bool RemoteControlRunning() const;
    bool ScreenUpRunning() const;
    // The on-screen keyboard: shown, or the teacher told why not.
    void ShowKeyboard();

    // What the note tool asks of the main window.
    void HideMainWindowForSnapshot(bool hide) override { host_.HideMainWindowForSnapshot(hide); }
    QWidget* MainWindow() override { return host_.MainWindow(); }

    // What remote control asks of the features.
    void SwitchReported(int id, bool on) override { host_.SetButtonCheck(id, on); }
    void MonitorButtonReported(bool shown) override { host_.ShowMonitorButton(shown); }
    void KeyboardRequested() override { ShowKeyboard(); }
    void RemoteConnectionLost() override;

    const OwnerThread owner_;  // the GUI thread
    FeatureHost& host_;
    CSession* session_;
    std::unique_ptr<CNoteToolDlg> noteTool_;

    // Sound up (media/soundup): made on the first tap.
    std::unique_ptr<CSoundUp> soundUp_;
    std::unique_ptr<CScreenUp> screenUp_;
    // Remote control (remote/control): made with the session.
    std::unique_ptr<CRemoteControl> remote_;
    // The on-screen keyboard: made on first use.
    std::unique_ptr<OnScreenKeyboard> keyboard_;
};

}  // namespace orvane
