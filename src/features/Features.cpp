#include "features/Features.h"

#include "media/screenup/ScreenUp.h"
#include "media/soundup/SoundUp.h"
#include "notetool/NoteToolDlg.h"
#include "protocol/Session.h"
#include "settings/Language.h"

namespace orvane {

CFeatures::CFeatures(FeatureHost& host, CSession* session) : host_(host), session_(session) {
    if (session_)
        screenUp_ = std::make_unique<CScreenUp>(*session_);
}

CFeatures::~CFeatures() {
    Shutdown();
}

bool CFeatures::OnCommand(int id) {
    switch (id) {
        case kCmdRemoteControl:
            RemoteControl();
            return true;
        case kCmdKeyboard:
            Keyboard();
            return true;
        case kCmdScreenUp:
            ScreenUp();
            return true;
        case kCmdSoundUp:
            SoundUp();
            return true;
        case kCmdTouchLock:
        case kCmdBroadcast:
            Switch(id);
            return true;
        case kCmdNoteTool:
            NoteTool();
            return true;
        case kCmdMonitor:
            Monitor();
            return true;
        default:
            return false;
    }
}

void CFeatures::HandOverFrame(std::unique_ptr<CPacket> frame) {
    (void)frame;
}

void CFeatures::MonitorSelected(int monitor) {
    (void)monitor;
}

void CFeatures::OnDisplayChanged() {
    if (noteTool_)
        noteTool_->OnDisplayChanged();
    if (screenUp_)
        screenUp_->OnDisplayChanged();
}

void CFeatures::AfterMainWindowRaised() {
    if (noteTool_)
        noteTool_->KeepAboveMainWindow();
}

void CFeatures::Shutdown() {
    // The exit path: the palette and its surface go without asking to save (the exit was confirmed).
    noteTool_.reset();
    // The main window's end clears the sound-up and screen-up running flags; their threads end.
    if (soundUp_)
        soundUp_->Shutdown();
    if (screenUp_)
        screenUp_->Shutdown();
}

bool CFeatures::RemoteControlRunning() const {
    return false;
}

void CFeatures::RemoteControl() {}

void CFeatures::Keyboard() {
    // The keyboard and the monitor choice need remote control.
    host_.ShowMessage(Str(215));
}

void CFeatures::ScreenUp() {
    if (RemoteControlRunning()) {
        host_.ShowMessage(Str(216) + QLatin1Char('\n') + Str(217));
        return;
    }
    if (!screenUp_)
        return;
    if (screenUp_->running()) {
        screenUp_->Stop();
        host_.SetButtonCheck(kCmdScreenUp, false);
    } else {
        screenUp_->Start();
        host_.SetButtonCheck(kCmdScreenUp, true);
    }
    host_.LockButton(kCmdScreenUp, 2000);
}

// Sound up (1005) toggles with no precondition; the button is checked while it runs. When the capture
// fails, sound up has already sent "[RC00011]stop": the button is unchecked and the teacher told.
void CFeatures::SoundUp() {
    if (!soundUp_)
        soundUp_ = std::make_unique<CSoundUp>(session_, [this](const QString& text) {
            host_.SetButtonCheck(kCmdSoundUp, false);
            host_.ShowMessage(text);
        });
    if (soundUp_->running()) {
        soundUp_->Stop();
        host_.SetButtonCheck(kCmdSoundUp, false);
    } else {
        host_.SetButtonCheck(kCmdSoundUp, soundUp_->Start());
    }
}

void CFeatures::Switch(int id) {
    (void)id;
}

void CFeatures::NoteTool() {
    if (!noteTool_)
        noteTool_ = std::make_unique<CNoteToolDlg>(static_cast<NoteToolHost*>(this));
    // A palette closed from outside is placed before it shows: the second call shows it.
    noteTool_->PositionAndShow();
    if (!noteTool_->isVisible())
        noteTool_->PositionAndShow();
}

void CFeatures::ResetNoteTool() {
    if (noteTool_)
        noteTool_->Reset();
}

void CFeatures::Monitor() {
    host_.ShowMessage(Str(215));
}

}  // namespace orvane
