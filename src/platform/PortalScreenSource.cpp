// The portal screen source: the user's consent through the desktop portal (PortalClient), then the
// picture from PipeWire (PipeWireStream). The portal's restore token is kept in the per-user settings
// so the user is asked once, not at every start.
#include <unistd.h>

#include <atomic>

#include <QObject>
#include <QTimer>

#include "platform/PipeWireStream.h"
#include "platform/PortalClient.h"
#include "platform/RegistryStore.h"
#include "util/DebugLog.h"

namespace orvane {

namespace {

const std::u16string kSection = u"config";
const std::u16string kTokenKey = u"screencast_token";

class PortalScreenSource final : public ScreenSource {
  public:
    explicit PortalScreenSource(ScreenSourceOptions options) : options_(std::move(options)) {}

    ~PortalScreenSource() override {
        // PipeWire's thread first (it queues to the context), then the portal session closes.
        stream_.reset();
        client_.reset();
        *alive_ = false;
        if (context_)
            context_->deleteLater();  // work it still has queued finds `alive_` false
    }

    void Open(OpenDone done) override {
        done_ = std::move(done);
        context_ = new QObject;
        firstFrameTimer_ = new QTimer(context_);
        firstFrameTimer_->setSingleShot(true);
        QObject::connect(firstFrameTimer_, &QTimer::timeout, context_, [this, alive = alive_] {
            if (*alive)
                Complete({ScreenSourceFailure::kStreamEnded, "the stream brought no picture in time"});
        });
        const std::u16string token = Registry().ReadString(kSection, kTokenKey, u"");
        // The session bus, or (tests) a bus of their own.
        QDBusConnection bus =
            options_.busAddress.empty()
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(
                      QString::fromStdString(options_.busAddress),
                      QStringLiteral("orvane-screen-source ") + QString::fromStdString(options_.busAddress));
        client_ = std::make_unique<PortalClient>(
            std::move(bus), PortalClient::Timings{options_.portalCallTimeoutMs},
            QString::fromStdU16String(token),
            [this](const ScreenSourceStatus& status, const PortalStream& stream, int fd,
                   const QString& newToken) { OnPortalOpened(status, stream, fd, newToken); },
            [this] {
                sessionClosed_ = true;
                if (stream_)
                    stream_->Fail(ScreenSourceFailure::kSessionClosed, "the portal closed the session");
            });
        client_->Open();
    }

    int Width() const override { return stream_ ? stream_->Width() : 0; }
    int Height() const override { return stream_ ? stream_->Height() : 0; }
    bool OneMonitor() const override { return true; }

    Result Capture(CapturedScreen& screen) override {
        if (!stream_)
            return failure_.ok() ? Result::kTemporary : Result::kPermanent;
        return stream_->Take(screen);
    }

    Change WaitForChange(int timeoutMs) override {
        if (!stream_)
            return Change::kChanged;
        return stream_->Wait(timeoutMs);
    }

    ScreenSourceStatus Failure() const override {
        // The stream usually ends a moment before the portal says why: its word wins.
        if (sessionClosed_)
            return {ScreenSourceFailure::kSessionClosed, "the portal closed the session"};
        if (stream_) {
            ScreenSourceStatus status = stream_->Failure();
            if (!status.ok())
                return status;
        }
        return failure_;
    }

  private:
    RegistryStore Registry() const {
        return options_.registryRoot.empty() ? RegistryStore("TavelonOrvane")
                                             : RegistryStore("TavelonOrvane", options_.registryRoot);
    }

    void OnPortalOpened(const ScreenSourceStatus& status, const PortalStream& stream, int fd,
                        const QString& token) {
        // Each start's token replaces the last one (a token is good for one restore).
        if (!token.isEmpty())
            Registry().WriteString(kSection, kTokenKey, token.toStdU16String());
        if (!status.ok()) {
            Complete(status);
            return;
        }
        DebugLog("screen source: portal stream on node %u (%dx%d)", stream.nodeId, stream.width,
                 stream.height);
        // PipeWire's thread tells us of the first picture or a failure; the check runs here. The
        // stream (and its thread) ends before the context goes.
        QObject* context = context_;
        stream_ = std::make_unique<PipeWireStream>([this, context, alive = alive_] {
            QMetaObject::invokeMethod(
                context,
                [this, alive] {
                    if (*alive)
                        CheckStream();
                },
                Qt::QueuedConnection);
        });
        firstFrameTimer_->start(options_.firstFrameTimeoutMs);
        if (!stream_->Start(fd, stream.nodeId))
            CheckStream();
    }

    void CheckStream() {
        if (!stream_)
            return;
        const ScreenSourceStatus status = stream_->Failure();
        if (!status.ok())
            Complete(status);
        else if (stream_->HasPicture())
            Complete({});
    }

    void Complete(const ScreenSourceStatus& status) {
        if (!done_)
            return;
        firstFrameTimer_->stop();
        if (!status.ok() && failure_.ok())
            failure_ = status;
        if (!status.ok() && stream_)
            stream_->Fail(status.failure, status.detail);
        // From a clean turn of the event loop: the owner may destroy this source in `done`, which
        // must not happen inside the portal client's own call.
        QMetaObject::invokeMethod(
            context_,
            [alive = alive_, done = std::move(done_), status] {
                if (*alive)
                    done(status);
            },
            Qt::QueuedConnection);
        done_ = nullptr;
    }

    ScreenSourceOptions options_;
    OpenDone done_;
    // False once the destructor ran: queued work on the owner's thread checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QObject* context_ = nullptr;  // queued work from PipeWire's thread; dropped with it
    QTimer* firstFrameTimer_ = nullptr;
    std::unique_ptr<PortalClient> client_;
    std::unique_ptr<PipeWireStream> stream_;
    ScreenSourceStatus failure_;
    std::atomic<bool> sessionClosed_{false};
};

}  // namespace

std::unique_ptr<ScreenSource> MakePortalScreenSource(const ScreenSourceOptions& options) {
    return std::make_unique<PortalScreenSource>(options);
}

}  // namespace orvane
