#include "features/Features.h"

#include <QGuiApplication>
#include <QScreen>

#include "media/screenup/ScreenUp.h"
#include "media/soundup/SoundUp.h"
#include "notetool/NoteToolDlg.h"
#include "platform/OnScreenKeyboard.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/Session.h"
#include "remote/control/CommunicationRules.h"
#include "settings/Language.h"

namespace orvane {

namespace {

// Teacher programs up to this version (as text) do not answer the switches: the button flips here.
constexpr std::u16string_view kSwitchAnswerVersion = u"2.0.1.1027";

}  // namespace

CFeatures::CFeatures(FeatureHost& host, CSession* session, RemoteControlTimings remoteTimings,
                     ScreenUpOptions screenUpOptions)
    : host_(host), session_(session) {
    if (session_) {
        // When screen up stops itself (the screen source failed), it has sent "[RC00009]stop" already.
        screenUp_ =
            std::make_unique<CScreenUp>(*session_, std::move(screenUpOptions), [this](const QString& text) {
                host_.SetButtonCheck(kCmdScreenUp, false);
                host_.ShowMessage(text);
            });
        remote_ = std::make_unique<CRemoteControl>(static_cast<RemoteControlHost&>(*this), *session_,
                                                   remoteTimings);
    }
}

CFeatures::~CFeatures() {
    ORVANE_CHECK_OWNER(owner_);
    Shutdown();
}

bool CFeatures::OnCommand(int id) {
    ORVANE_CHECK_OWNER(owner_);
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
    ORVANE_CHECK_OWNER(owner_);
    if (remote_)
        remote_->HandOverFrame(std::move(frame));
}

void CFeatures::MonitorSelected(int monitor) {
    ORVANE_CHECK_OWNER(owner_);
    if (remote_)
        remote_->MonitorSelected(monitor);
}

void CFeatures::OnDisplayChanged() {
    ORVANE_CHECK_OWNER(owner_);
    if (remote_ && remote_->running())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            remote_->OnDisplayChanged(screen->size());
    if (noteTool_)
        noteTool_->OnDisplayChanged();
    if (screenUp_)
        screenUp_->OnDisplayChanged();
}

void CFeatures::AfterMainWindowRaised() {
    ORVANE_CHECK_OWNER(owner_);
    if (noteTool_)
        noteTool_->KeepAboveMainWindow();
}

void CFeatures::Shutdown() {
    ORVANE_CHECK_OWNER(owner_);
    // The exit path: the remote view closes first and the connection goes back to the session.
    StopRemoteControl();
    // The palette and its surface go without asking to save (the exit was confirmed).
    noteTool_.reset();
    // The main window's end clears the sound-up and screen-up running flags; their threads end.
    if (soundUp_)
        soundUp_->Shutdown();
    if (screenUp_)
        screenUp_->Shutdown();
}

void CFeatures::SessionEnded() {
    ORVANE_CHECK_OWNER(owner_);
    if (soundUp_)
        soundUp_->Shutdown();
}

void CFeatures::StopRemoteControl() {
    ORVANE_CHECK_OWNER(owner_);
    if (remote_ && remote_->running()) {
        remote_->Stop();
        host_.SetButtonCheck(kCmdRemoteControl, false);
    }
}

bool CFeatures::RemoteControlRunning() const {
    return remote_ && remote_->running();
}

bool CFeatures::ScreenUpRunning() const {
    return screenUp_ && screenUp_->running();
}

// Remote control (1001) toggles; screen up excludes it. The button stays disabled for 2 s after
// each start and stop.
void CFeatures::RemoteControl() {
    if (ScreenUpRunning()) {
        host_.ShowMessage(Str(210) + QLatin1Char('\n') + Str(211));
        return;
    }
    if (RemoteControlRunning()) {
        StopRemoteControl();
        if (session_ && session_->ended())
            return;  // the connection was lost meanwhile: the program ends now, not after the lock
    } else {
        if (!remote_)
            return;
        switch (remote_->Start()) {
            case CRemoteControl::StartResult::kNoConnection:
                host_.ShowMessage(Str(213));
                return;
            case CRemoteControl::StartResult::kTimedOut:
                host_.ShowMessage(Str(103));
                return;
            case CRemoteControl::StartResult::kStarted:
                break;
        }
        ResetNoteTool();
        host_.SetButtonCheck(kCmdRemoteControl, true);
    }
    host_.LockButton(kCmdRemoteControl, 2000);
}

void CFeatures::RemoteConnectionLost() {
    host_.SetButtonCheck(kCmdRemoteControl, false);
    // The session ends the program with string 229, as for every lost connection.
    if (session_)
        session_->Disconnect(u"CloseConn");
}

// The keyboard (1003) and the monitor choice (1630) need remote control.
void CFeatures::Keyboard() {
    if (!RemoteControlRunning()) {
        host_.ShowMessage(Str(215));
        return;
    }
    ShowKeyboard();
}

void CFeatures::ShowKeyboard() {
    if (!keyboard_)
        keyboard_ = MakeOnScreenKeyboard();
    QString error;
    if (!keyboard_->Show(&error))
        host_.ShowMessage(error);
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
        // Checked while it runs; a source that fails at once has stopped it again (and told why).
        screenUp_->Start();
        host_.SetButtonCheck(kCmdScreenUp, screenUp_->running());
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

// Touch lock (1006) and broadcast (1008): "[RC00013]" / "[RC00012]" with "off" when the button is
// checked now and "on" otherwise. Teacher programs up to kSwitchAnswerVersion do not answer, so the
// button flips here; newer ones answer "[RH00003]" / "[RH00004]" and the button follows that. While
// remote control runs the connection is the control thread's, so the text goes through it.
void CFeatures::Switch(int id) {
    const bool checked = host_.ButtonChecked(id);
    const std::u16string text =
        id == kCmdTouchLock ? msg::TouchSwitch(!checked) : msg::BroadcastSwitch(!checked);
    const std::u16string version = session_ ? session_->rhInfo().TeacherVersion() : std::u16string(u"0");
    if (std::u16string_view(version).compare(kSwitchAnswerVersion) <= 0)
        host_.SetButtonCheck(id, !checked);
    if (RemoteControlRunning())
        remote_->SendText(text);
    else if (session_)
        session_->SendText(text);
    host_.LockButton(id, 5000);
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
    if (!RemoteControlRunning()) {
        host_.ShowMessage(Str(215));
        return;
    }
    remote_->RequestMonitor(kRemoteMagic, session_->rhInfo().selectedMonitor);
}

}  // namespace orvane
