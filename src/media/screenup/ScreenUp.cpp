#include "media/screenup/ScreenUp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "protocol/MessageCatalogue.h"
#include "protocol/Session.h"

namespace orvane {

namespace {
constexpr int kJpegQuality = 70;
}

CScreenUp::CScreenUp(CSession& session, ScreenUpOptions options)
    : session_(session), options_(std::move(options)) {}

CScreenUp::~CScreenUp() {
    EndThread();
}

QRect CScreenUp::ScreenRect() const {
    if (options_.screenRect)
        return options_.screenRect();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1920, 1080);
    // Device pixels: what X captures.
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                 qRound(g.height() * ratio));
}

void CScreenUp::SendScreenSettings() {
    const QRect screen = ScreenRect();
    settings_.left = screen.x();
    settings_.top = screen.y();
    settings_.width = screen.width();
    settings_.height = screen.height();
    settings_.targetWidth = screen.width();
    settings_.targetHeight = screen.height();
    settings_.quality = kJpegQuality;
    session_.SendText(msg::ScreenUpSettings(settings_.targetWidth, settings_.targetHeight));
}

void CScreenUp::Start() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (running_)
        return;
    SendScreenSettings();
    session_.screenUpFlow().Reset();
    session_.SendText(msg::ScreenUpSwitch(true));
    counter_ = 0;
    sent_ = dropped_ = 0;
    running_ = true;
    StartThread();
}

void CScreenUp::Stop() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!running_)
        return;
    session_.SendText(msg::ScreenUpSwitch(false));
    running_ = false;
    EndThread();
}

void CScreenUp::Shutdown() {
    running_ = false;
    EndThread();
}

void CScreenUp::OnDisplayChanged() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (running_) {
        // A new capture thread for the new size: its tiles start afresh, the numbering goes on.
        EndThread();
        SendScreenSettings();
        StartThread();
    } else {
        SendScreenSettings();
    }
}

void CScreenUp::StartThread() {
    // The channel's wake is a queued call to this object, which delivers from the channel current
    // then (a late call for an ended thread finds nothing); the thread ends before this object does.
    channel_ = std::make_shared<ScreenUpChannel>([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (channel_)
                    Deliver(*channel_);
            },
            Qt::QueuedConnection);
    });
    thread_ = std::make_unique<ScreenUpCaptureThread>(settings_, options_.display, channel_, counter_,
                                                      options_.pacing);
}

void CScreenUp::EndThread() {
    if (!thread_)
        return;
    thread_->Stop();
    counter_ = thread_->counter();
    thread_.reset();
    channel_.reset();
}

void CScreenUp::Deliver(ScreenUpChannel& channel) {
    while (auto frame = channel.Take()) {
        const bool send = session_.screenUpFlow().Admit(frame->number + 1);
        if (send) {
            session_.SendOverTransport(std::move(*frame->packet), session_.mode());
            ++sent_;
        } else {
            ++dropped_;
        }
        channel.GiveVerdict(frame->number, send);
    }
}

}  // namespace orvane
