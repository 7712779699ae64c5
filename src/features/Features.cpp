#include "features/Features.h"

#include "media/screenup/ScreenUp.h"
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
    if (screenUp_)
        screenUp_->OnDisplayChanged();
}

void CFeatures::Shutdown() {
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

void CFeatures::SoundUp() {}

void CFeatures::Switch(int id) {
    (void)id;
}

void CFeatures::NoteTool() {}

void CFeatures::Monitor() {
    host_.ShowMessage(Str(215));
}

}  // namespace orvane
