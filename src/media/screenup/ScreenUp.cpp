#include "media/screenup/ScreenUp.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>

#include "protocol/MessageCatalogue.h"
#include "protocol/Session.h"

namespace orvane {

namespace {
constexpr int kJpegQuality = 70;
}

CScreenUp::CScreenUp(CSession& session, ScreenUpOptions options)
    : session_(session), options_(std::move(options)), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wakeFd_ >= 0) {
        notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
            if (channel_)
                Deliver(*channel_);
        });
    }
}

CScreenUp::~CScreenUp() {
    EndThread();
    if (notifier_)
        notifier_->setEnabled(false);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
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
    // The capture thread wakes this thread through the eventfd; the notifier then delivers from the
    // channel current at that time (a late wake for an ended thread finds nothing). The thread ends
    // before the eventfd is closed.
    const int wakeFd = wakeFd_;
    channel_ = std::make_shared<ScreenUpChannel>([wakeFd] {
        const std::uint64_t one = 1;
        // A full counter still wakes the reader; nothing is lost by a failed write.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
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
