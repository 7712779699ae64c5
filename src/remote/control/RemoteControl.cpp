#include "remote/control/RemoteControl.h"

#include <unistd.h>

#include <QEventLoop>
#include <QWidget>

#include "protocol/Session.h"
#include "remote/control/CommunicationRules.h"
#include "remote/control/ControlThread.h"
#include "remote/core/FrameSink.h"
#include "remote/view/RemoteView.h"
#include "util/Checks.h"
#include "util/DebugLog.h"

namespace orvane {

CRemoteControl::CRemoteControl(RemoteControlHost& host, CSession& session, RemoteControlTimings timings)
    : host_(host), session_(session), timings_(timings) {}

CRemoteControl::~CRemoteControl() {
    Stop();
    abandoned_.clear();  // each waits for its thread, which ends on its own
}

CCommunicationWnd* CRemoteControl::communication() const {
    return thread_ ? thread_->communication() : nullptr;
}

CRemoteControl::StartResult CRemoteControl::Start() {
    ORVANE_CHECK_THREAD(this);
    if (thread_)
        return StartResult::kStarted;
    ReapAbandoned();
    CRHInfo& rh = session_.rhInfo();
    const int mode = session_.mode();
    if (mode == CSession::kModeDirect && !session_.DirectSocketOpen())
        return StartResult::kNoConnection;
    rh.mode = mode;

    int descriptor = -1;
    std::vector<std::uint8_t> pending;
    if (mode == CSession::kModeDirect) {
        descriptor = session_.DetachDirectSocket(&pending);
        // The session's unsent packets could not go out first: the connection is gone (reported).
        if (descriptor < 0)
            return StartResult::kNoConnection;
    }

    sink_ = std::make_unique<CFrameSink>(rh);
    context_ = std::make_unique<QObject>();
    CommunicationSetup setup;
    setup.rh = &rh;
    setup.mode = mode;
    setup.sink = sink_.get();
    setup.relaySend = [session = &session_](std::unique_ptr<CPacket> packet) {
        session->PostPacket(std::move(packet));
    };
    setup.events = this;
    setup.eventsContext = context_.get();
    setup.timings = timings_;
    thread_ = std::make_unique<CControlThread>(setup, descriptor, pending);
    thread_->SetBeforeReady(beforeReady_);
    thread_->start();

    if (!thread_->WaitReady(timings_.startLimitMs) && thread_->Abandon()) {
        // The thread never took the connection: it goes back to the session as it was.
        DebugLog("remote control: the control thread was not ready within %d ms; start undone",
                 timings_.startLimitMs);
        abandoned_.push_back(std::move(thread_));
        if (descriptor >= 0) {
            session_.AttachDirectSocket(descriptor, pending);
            ++socketsReturned_;
        }
        context_.reset();
        sink_.reset();
        return StartResult::kTimedOut;
    }

    CCommunicationWnd* comm = thread_->communication();
    view_ = std::make_unique<CRemoteView>(rh, *sink_, *comm);
    comm->SetView(view_.get());
    view_->ShowFullScreen();
    if (QWidget* main = host_.MainWindow())
        main->raise();
    thread_->Go();
    rh.remoteControlActive = 1;
    return StartResult::kStarted;
}

void CRemoteControl::Stop() {
    ORVANE_CHECK_THREAD(this);
    if (!thread_ || stopping_)
        return;
    stopping_ = true;
    if (view_)
        view_->BeginClose();
    if (CCommunicationWnd* comm = thread_->communication())
        comm->PostClose();
    // The connection comes back through a blocking call to this thread: keep its loop running.
    if (!thread_->isFinished()) {
        QEventLoop loop;
        connect(thread_.get(), &QThread::finished, &loop, &QEventLoop::quit);
        if (!thread_->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    thread_->Join();
    thread_.reset();
    view_.reset();
    context_.reset();
    sink_.reset();
    session_.rhInfo().remoteControlActive = 0;
    stopping_ = false;
    if (lost_) {
        lost_ = false;
        host_.RemoteConnectionLost();
    }
}

void CRemoteControl::HandOverFrame(std::unique_ptr<CPacket> frame) {
    ORVANE_CHECK_THREAD(this);
    if (CCommunicationWnd* comm = communication(); comm && !stopping_)
        comm->PostFrame(std::move(frame));
}

void CRemoteControl::MonitorSelected(int monitor) {
    if (view_ && !stopping_)
        view_->MonitorSelected(monitor);
}

void CRemoteControl::SendText(std::u16string text) {
    if (CCommunicationWnd* comm = communication(); comm && !stopping_)
        comm->PostText(std::move(text));
}

void CRemoteControl::RequestMonitor(int wParam, int lParam) {
    // As a tap on the main window's button reaches the view, which hands it on unless closing.
    if (view_ && !stopping_)
        view_->RequestMonitor(wParam, lParam);
}

void CRemoteControl::OnDisplayChanged(QSize padScreen) {
    if (CCommunicationWnd* comm = communication(); comm && !stopping_)
        comm->PostDisplayChange(padScreen);
}

void CRemoteControl::SwitchReported(int wParam, int id, bool on) {
    if (wParam == kRemoteMagic)
        host_.SwitchReported(id, on);
}

void CRemoteControl::MonitorButtonReported(int wParam, bool shown) {
    if (wParam == kRemoteMagic)
        host_.MonitorButtonReported(shown);
}

void CRemoteControl::KeyboardRequested() {
    host_.KeyboardRequested();
}

void CRemoteControl::TakeSocketBack(int descriptor, std::vector<std::uint8_t> pending) {
    ORVANE_CHECK_THREAD(this);
    ++socketsReturned_;
    if (descriptor >= 0 && !session_.AttachDirectSocket(descriptor, pending))
        ::close(descriptor);
}

void CRemoteControl::ConnectionLost() {
    ORVANE_CHECK_THREAD(this);
    lost_ = true;
    Stop();  // reports the loss when done (also when a stop was already under way)
}

void CRemoteControl::ReapAbandoned() {
    std::erase_if(abandoned_,
                  [](const std::unique_ptr<CControlThread>& thread) { return thread->isFinished(); });
}

}  // namespace orvane
