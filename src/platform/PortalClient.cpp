#include "platform/PortalClient.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include "util/DebugLog.h"

namespace orvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

constexpr unsigned kSourceMonitor = 1;
constexpr unsigned kCursorEmbedded = 2;
constexpr unsigned kPersistUntilRevoked = 2;

// A value of a{sv} that came as a string or an object path (portals differ in the type).
QString PathValue(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return {};
}

// The `streams` answer of Start, a(ua{sv}): the first stream's node and size.
bool ReadStreams(const QVariant& value, PortalStream& stream) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ua{sv})"))
        return false;
    bool found = false;
    argument.beginArray();
    while (!argument.atEnd()) {
        unsigned node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        if (found)
            continue;  // one monitor was asked for; any further stream is ignored
        found = true;
        stream.nodeId = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        if (size.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            if (pair.currentSignature() == QLatin1String("(ii)")) {
                int width = 0, height = 0;
                pair.beginStructure();
                pair >> width >> height;
                pair.endStructure();
                if (width > 0 && height > 0) {
                    stream.width = width;
                    stream.height = height;
                }
            }
        }
    }
    argument.endArray();
    return found;
}

ScreenSourceStatus ResponseFailure(uint response, const char* step) {
    switch (response) {
        case 1:
            return {ScreenSourceFailure::kCancelled, std::string(step) + ": cancelled by the user"};
        case 2:
            return {ScreenSourceFailure::kDialogFailed,
                    std::string(step) + ": the interaction ended otherwise"};
        default:
            return {ScreenSourceFailure::kPortalError,
                    std::string(step) + ": unknown response " + std::to_string(response)};
    }
}

}  // namespace

QVariantMap ScreenCastSelectOptions(unsigned version, unsigned cursorModes, const QString& restoreToken) {
    QVariantMap options;
    options.insert(QStringLiteral("types"), QVariant::fromValue<uint>(kSourceMonitor));
    options.insert(QStringLiteral("multiple"), false);
    if (cursorModes & kCursorEmbedded)
        options.insert(QStringLiteral("cursor_mode"), QVariant::fromValue<uint>(kCursorEmbedded));
    if (version >= 4) {
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue<uint>(kPersistUntilRevoked));
        if (!restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken);
    }
    return options;
}

PortalClient::PortalClient(QDBusConnection bus, Timings timings, QString restoreToken, Opened opened,
                           Closed closed)
    : bus_(std::move(bus)),
      timings_(timings),
      restoreToken_(std::move(restoreToken)),
      opened_(std::move(opened)),
      closed_(std::move(closed)) {
    answerTimer_ = new QTimer(this);
    answerTimer_->setSingleShot(true);
    connect(answerTimer_, &QTimer::timeout, this, [this] {
        Finish({ScreenSourceFailure::kPortalError, "the portal did not answer in time"});
    });
}

PortalClient::~PortalClient() {
    QDBusConnection& bus = bus_;
    if (!bus.isConnected())
        return;
    // Fire and forget: the portal ends the dialog or the session; nothing waits for it here.
    if (step_ != Step::kDone && !requestPath_.isEmpty())
        bus.send(QDBusMessage::createMethodCall(kService, requestPath_, kRequest, QStringLiteral("Close")));
    if (!sessionPath_.isEmpty())
        bus.send(QDBusMessage::createMethodCall(kService, sessionPath_, kSession, QStringLiteral("Close")));
    Unsubscribe();
    if (!sessionPath_.isEmpty())
        bus.disconnect(QString(), sessionPath_, kSession, QStringLiteral("Closed"), this,
                       SLOT(OnSessionClosed(QVariantMap, QDBusMessage)));
}

QString PortalClient::NewToken() {
    // Unique in this process: request and session paths of earlier clients may still exist.
    static std::atomic<unsigned> count{0};
    return QStringLiteral("orvane%1").arg(++count);
}

void PortalClient::Open() {
    QDBusConnection& bus = bus_;
    if (!bus.isConnected()) {
        // Reported from the event loop, as every other outcome.
        QTimer::singleShot(0, this, [this] { Finish({ScreenSourceFailure::kNoPortal, "no session bus"}); });
        return;
    }
    // ":1.42" → "1_42", as the portal builds request and session paths.
    sender_ = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    step_ = Step::kProperties;
    Call(
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {kScreenCast},
        [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
                Finish({ScreenSourceFailure::kNoPortal,
                        (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString()});
                return;
            }
            portalOwner_ = reply.service();
            const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().at(0));
            version_ = properties.value(QStringLiteral("version")).toUInt();
            cursorModes_ = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
            const QVariant sources = properties.value(QStringLiteral("AvailableSourceTypes"));
            if (sources.isValid() && !(sources.toUInt() & kSourceMonitor)) {
                Finish({ScreenSourceFailure::kPortalError, "the portal offers no monitor"});
                return;
            }
            DebugLog("screen source: portal ScreenCast version %u, cursor modes %u", version_, cursorModes_);
            step_ = Step::kCreateSession;
            QVariantMap options;
            options.insert(QStringLiteral("session_handle_token"), NewToken());
            Request(QStringLiteral("CreateSession"), {}, options);
        },
        true);
}

void PortalClient::Call(const QString& interface, const QString& method, const QVariantList& args,
                        std::function<void(const QDBusMessage&)> reply, bool activate) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kObject, interface, method);
    message.setArguments(args);
    // A desktop starts its portal on the first call to it; later calls go to the portal that answered.
    message.setAutoStartService(activate);
    const int limitMs = activate ? std::max(timings_.callMs, kActivationMs) : timings_.callMs;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, limitMs), this);
    const Step step = step_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, step, reply = std::move(reply)](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                if (step_ != step)
                    return;  // finished meanwhile (a failure, the session closed)
                reply(watcher->reply());
            });
}

void PortalClient::Subscribe(const QString& path) {
    Unsubscribe();
    requestPath_ = path;
    bus_.connect(QString(), requestPath_, kRequest, QStringLiteral("Response"), this,
                 SLOT(OnResponse(uint, QVariantMap, QDBusMessage)));
}

void PortalClient::Unsubscribe() {
    if (requestPath_.isEmpty())
        return;
    bus_.disconnect(QString(), requestPath_, kRequest, QStringLiteral("Response"), this,
                    SLOT(OnResponse(uint, QVariantMap, QDBusMessage)));
    requestPath_.clear();
}

void PortalClient::Request(const QString& method, QVariantList args, QVariantMap options) {
    const QString token = NewToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Subscribed before the call: the portal may answer before its reply reaches us.
    Subscribe(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender_, token));
    args.append(options);
    Call(kScreenCast, method, args, [this, method](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            Finish({ScreenSourceFailure::kPortalError, (method + QStringLiteral(": ") + reply.errorName() +
                                                        QStringLiteral(" ") + reply.errorMessage())
                                                           .toStdString()});
            return;
        }
        // An older portal may use a request path of its own choosing.
        const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
        if (!path.isEmpty() && path != requestPath_)
            Subscribe(path);
        // The user's answer in the dialog has no limit; every other answer has.
        if (step_ != Step::kStart)
            answerTimer_->start(timings_.callMs);
    });
}

void PortalClient::OnResponse(uint response, const QVariantMap& results, const QDBusMessage& message) {
    if (message.path() != requestPath_ || (!portalOwner_.isEmpty() && message.service() != portalOwner_))
        return;  // not the answer we wait for
    answerTimer_->stop();
    Unsubscribe();
    const char* names[] = {"", "", "CreateSession", "SelectSources", "Start", "", "", ""};
    if (response != 0) {
        Finish(ResponseFailure(response, names[static_cast<int>(step_)]));
        return;
    }
    Advance(results);
}

void PortalClient::Advance(const QVariantMap& results) {
    const auto session = [this] { return QVariant::fromValue(QDBusObjectPath(sessionPath_)); };
    switch (step_) {
        case Step::kCreateSession: {
            sessionPath_ = PathValue(results.value(QStringLiteral("session_handle")));
            if (sessionPath_.isEmpty()) {
                Finish({ScreenSourceFailure::kPortalError, "CreateSession: no session handle"});
                return;
            }
            bus_.connect(QString(), sessionPath_, kSession, QStringLiteral("Closed"), this,
                         SLOT(OnSessionClosed(QVariantMap, QDBusMessage)));
            step_ = Step::kSelectSources;
            Request(QStringLiteral("SelectSources"), {session()},
                    ScreenCastSelectOptions(version_, cursorModes_, restoreToken_));
            return;
        }
        case Step::kSelectSources:
            step_ = Step::kStart;
            Request(QStringLiteral("Start"), {session(), QString()}, {});
            return;
        case Step::kStart: {
            if (!ReadStreams(results.value(QStringLiteral("streams")), stream_)) {
                Finish({ScreenSourceFailure::kPortalError, "Start: no stream"});
                return;
            }
            const QVariant token = results.value(QStringLiteral("restore_token"));
            if (token.metaType() == QMetaType::fromType<QString>())
                newToken_ = token.toString();
            step_ = Step::kOpenRemote;
            Call(kScreenCast, QStringLiteral("OpenPipeWireRemote"),
                 {session(), QVariant::fromValue(QVariantMap())}, [this](const QDBusMessage& reply) {
                     const QVariant value = reply.arguments().value(0);
                     if (reply.type() != QDBusMessage::ReplyMessage ||
                         value.metaType() != QMetaType::fromType<QDBusUnixFileDescriptor>()) {
                         Finish({ScreenSourceFailure::kPortalError,
                                 ("OpenPipeWireRemote: " + reply.errorName() + " " + reply.errorMessage())
                                     .toStdString()});
                         return;
                     }
                     const int fd =
                         fcntl(value.value<QDBusUnixFileDescriptor>().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                     if (fd < 0) {
                         Finish({ScreenSourceFailure::kPortalError, "OpenPipeWireRemote: no descriptor"});
                         return;
                     }
                     Finish({}, stream_, fd);
                 });
            return;
        }
        default:
            return;
    }
}

void PortalClient::OnSessionClosed(const QVariantMap&, const QDBusMessage& message) {
    if (message.path() != sessionPath_ || (!portalOwner_.isEmpty() && message.service() != portalOwner_))
        return;
    sessionPath_.clear();  // nothing left to close
    if (step_ == Step::kOpen) {
        step_ = Step::kDone;
        if (closed_)
            closed_();
    } else if (step_ != Step::kDone) {
        Finish({ScreenSourceFailure::kSessionClosed, "the portal closed the session while it opened"});
    }
}

void PortalClient::Finish(const ScreenSourceStatus& status, const PortalStream& stream, int fd) {
    if (step_ == Step::kOpen || step_ == Step::kDone)
        return;
    answerTimer_->stop();
    Unsubscribe();
    step_ = status.ok() ? Step::kOpen : Step::kDone;
    if (opened_)
        opened_(status, stream, fd, newToken_);
}

}  // namespace orvane
