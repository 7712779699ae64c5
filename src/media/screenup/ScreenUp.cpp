#include "media/screenup/ScreenUp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "protocol/MessageCatalogue.h"
#include "protocol/Session.h"
#include "settings/Language.h"
#include "util/Checks.h"
#include "util/DebugLog.h"

namespace orvane {

namespace {
constexpr int kJpegQuality = 70;
// How long a source failure's message waits for the portal's reason.
constexpr int kFailureReasonWaitMs = 300;

// The teacher's messages when the screen source fails (string table).
constexpr int kStrNoPortal = 2760;
constexpr int kStrCancelled = 2761;
constexpr int kStrDialogFailed = 2762;
constexpr int kStrPortalError = 2763;
constexpr int kStrSessionClosed = 2764;
constexpr int kStrStreamEnded = 2765;
constexpr int kStrDmaBufOnly = 2766;
constexpr int kStrNoDisplay = 2767;
}  // namespace

QString CScreenUp::FailureText(ScreenSourceFailure failure) {
    switch (failure) {
        case ScreenSourceFailure::kNoPortal:
            return Str(kStrNoPortal);
        case ScreenSourceFailure::kCancelled:
            return Str(kStrCancelled);
        case ScreenSourceFailure::kDialogFailed:
            return Str(kStrDialogFailed);
        case ScreenSourceFailure::kSessionClosed:
            return Str(kStrSessionClosed);
        case ScreenSourceFailure::kStreamEnded:
            return Str(kStrStreamEnded);
        case ScreenSourceFailure::kDmaBufOnly:
            return Str(kStrDmaBufOnly);
        case ScreenSourceFailure::kNoDisplay:
            return Str(kStrNoDisplay);
        case ScreenSourceFailure::kPortalError:
        case ScreenSourceFailure::kNone:
            break;
    }
    return Str(kStrPortalError);
}

CScreenUp::CScreenUp(CSession& session, ScreenUpOptions options, FailureHandler onFailure)
    : session_(session), options_(std::move(options)), onFailure_(std::move(onFailure)), wake_([this] {
          if (channel_)
              Deliver(*channel_);
      }) {}

CScreenUp::~CScreenUp() {
    ORVANE_CHECK_THREAD(this);
    EndThread();
    source_.reset();
    wake_.Stop();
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

ScreenUpSettings CScreenUp::ComputeSettings() const {
    ScreenUpSettings settings;
    settings.quality = kJpegQuality;
    if (sourceOpen_ && source_->OneMonitor() && source_->Width() > 0 && source_->Height() > 0) {
        // The stream shows the chosen monitor whole: that is the pad's screen.
        settings.width = settings.targetWidth = source_->Width();
        settings.height = settings.targetHeight = source_->Height();
        return settings;
    }
    const QRect screen = ScreenRect();
    settings.left = screen.x();
    settings.top = screen.y();
    settings.width = settings.targetWidth = screen.width();
    settings.height = settings.targetHeight = screen.height();
    return settings;
}

void CScreenUp::SendScreenSettings() {
    ORVANE_CHECK_THREAD(this);
    settings_ = ComputeSettings();
    session_.SendText(msg::ScreenUpSettings(settings_.targetWidth, settings_.targetHeight));
}

void CScreenUp::Start() {
    ORVANE_CHECK_THREAD(this);
    if (running_)
        return;
    SendScreenSettings();
    session_.screenUpFlow().Reset();
    session_.SendText(msg::ScreenUpSwitch(true));
    counter_ = 0;
    sent_ = dropped_ = 0;
    running_ = true;
    const int generation = ++generation_;
    source_ = options_.makeSource ? options_.makeSource() : MakeScreenSource();
    sourceOpen_ = false;
    // The X source answers before Open returns; the portal later, after the teacher's answer.
    source_->Open([this, generation](const ScreenSourceStatus& status) { OnOpened(generation, status); });
}

void CScreenUp::OnOpened(int generation, const ScreenSourceStatus& status) {
    if (generation != generation_ || !running_)
        return;  // stopped meanwhile
    if (!status.ok()) {
        DebugLog("screen up: the screen source did not open: %s (%s)",
                 ScreenSourceFailureName(status.failure), status.detail.c_str());
        Fail(status.failure);
        return;
    }
    sourceOpen_ = true;
    // The stream may show another size than the window system's screen: the podium PC learns it as
    // after a display change.
    if (ComputeSettings() != settings_)
        SendScreenSettings();
    StartThread();
}

void CScreenUp::Fail(ScreenSourceFailure failure) {
    if (!running_)
        return;
    Stop();
    if (onFailure_)
        onFailure_(FailureText(failure));
}

void CScreenUp::Stop() {
    ORVANE_CHECK_THREAD(this);
    if (!running_)
        return;
    session_.SendText(msg::ScreenUpSwitch(false));
    running_ = false;
    ++generation_;
    EndThread();
    source_.reset();  // the portal session closes with it
    sourceOpen_ = false;
}

void CScreenUp::Shutdown() {
    ORVANE_CHECK_THREAD(this);
    running_ = false;
    ++generation_;
    EndThread();
    source_.reset();
    sourceOpen_ = false;
}

void CScreenUp::OnDisplayChanged() {
    ORVANE_CHECK_THREAD(this);
    if (thread_) {
        // A new capture thread for the new size: its tiles start afresh, the numbering goes on.
        EndThread();
        SendScreenSettings();
        StartThread();
    } else {
        SendScreenSettings();
    }
}

void CScreenUp::OnSourceResized(int threadGeneration) {
    if (threadGeneration != threadGeneration_ || !thread_)
        return;  // a report of a thread that was replaced meanwhile
    EndThread();
    if (ComputeSettings() != settings_)
        SendScreenSettings();
    StartThread();
}

void CScreenUp::OnSourceFailed(int threadGeneration) {
    if (threadGeneration != threadGeneration_ || !thread_ || !source_)
        return;
    // The portal's reason (it closed the session) may follow the stream's end by a moment: the
    // message waits for it briefly. The capture thread has stopped capturing already.
    const int generation = generation_;
    QTimer::singleShot(kFailureReasonWaitMs, this, [this, generation] {
        if (generation == generation_ && source_)
            Fail(source_->Failure().failure);
    });
}

void CScreenUp::StartThread() {
    // The capture thread and its workers wake this thread, which then delivers from the channel
    // current at that time (a late wake for an ended thread finds nothing). They end before the wake
    // signal does.
    channel_ = std::make_shared<ScreenUpChannel>([this] { wake_.Wake(); });
    // The thread's reports are queued to this thread; this object outlives the thread, so a report
    // queued before the join still finds it (and its generation tells whether it is stale).
    const int threadGeneration = ++threadGeneration_;
    ScreenUpEvents events;
    events.resized = [this, threadGeneration](int, int) {
        QMetaObject::invokeMethod(
            this, [this, threadGeneration] { OnSourceResized(threadGeneration); }, Qt::QueuedConnection);
    };
    events.failed = [this, threadGeneration] {
        QMetaObject::invokeMethod(
            this, [this, threadGeneration] { OnSourceFailed(threadGeneration); }, Qt::QueuedConnection);
    };
    thread_ = std::make_unique<ScreenUpCaptureThread>(settings_, *source_, channel_, counter_,
                                                      options_.pacing, std::move(events));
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
        // A frame the connection refused (its queue full or the socket closed) counts as dropped, so
        // the capture thread sends its tiles again instead of taking them for delivered.
        const bool sent = session_.screenUpFlow().Admit(frame->number + 1) &&
                          session_.SendOverTransport(std::move(*frame->packet), session_.mode());
        if (sent)
            ++sent_;
        else
            ++dropped_;
        channel.GiveVerdict(frame->number, sent);
    }
}

}  // namespace orvane
