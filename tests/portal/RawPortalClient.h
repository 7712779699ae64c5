// A minimal ScreenCast client written straight on QtDBus, for testing the simulated backend through
// the real portal frontend: every option with the type it is given (so a test can also send a
// wrong one), each Request's Response subscribed before the call, each wait with a limit.
// Owner thread only (it runs the Qt event loop while waiting).
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QObject>
#include <QVariantMap>
#include <string>

#include <unistd.h>

namespace orvane::portal_test {

class RawPortalClient : public QObject {
    Q_OBJECT

  public:
    struct Answer {
        QString errorName;  // the call itself failed (empty: it returned a request handle)
        QString errorMessage;
        bool responded = false;
        uint response = 99;
        QVariantMap results;
    };

    explicit RawPortalClient(const std::string& busAddress, const QString& connectionName)
        : name_(connectionName),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName)) {}
    ~RawPortalClient() override { QDBusConnection::disconnectFromBus(name_); }

    bool connected() const { return bus_.isConnected(); }
    QDBusConnection& bus() { return bus_; }

    // Calls ScreenCast.`method`(`args`..., options + handle_token) and waits for its Response.
    Answer Request(const QString& method, QVariantList args, QVariantMap options, int limitMs = 15000) {
        const QString token = QStringLiteral("orvane_t%1").arg(++tokens_);
        options.insert(QStringLiteral("handle_token"), token);
        QString sender = bus_.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        responded_ = false;
        bus_.connect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
        args.append(options);
        QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPath, kScreenCast, method);
        call.setArguments(args);
        const QDBusMessage reply = bus_.call(call, QDBus::Block, limitMs);
        Answer answer;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            answer.errorName = reply.errorName();
            answer.errorMessage = reply.errorMessage();
        } else {
            WaitFor([this] { return responded_; }, limitMs);
            answer.responded = responded_;
            answer.response = response_;
            answer.results = results_;
        }
        bus_.disconnect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
        return answer;
    }

    // CreateSession; the session handle, or empty.
    QString CreateSession() {
        const Answer a =
            Request(QStringLiteral("CreateSession"), {},
                    {{QStringLiteral("session_handle_token"), QStringLiteral("orvane_s%1").arg(++tokens_)}});
        const QString session = a.results.value(QStringLiteral("session_handle")).toString();
        if (!session.isEmpty()) {
            closed_ = false;
            bus_.connect(kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
                         QStringLiteral("Closed"), this, SLOT(OnClosed(QVariantMap)));
        }
        return session;
    }

    // OpenPipeWireRemote: a descriptor this caller owns, or -1.
    int OpenPipeWireRemote(const QString& session) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kPortal, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
        call << QVariant::fromValue(QDBusObjectPath(session)) << QVariantMap{};
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return -1;
        const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
        return fd.isValid() ? ::dup(fd.fileDescriptor()) : -1;
    }

    void CloseSession(const QString& session) {
        bus_.call(
            QDBusMessage::createMethodCall(kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
                                           QStringLiteral("Close")),
            QDBus::Block, 5000);
    }

    bool WaitForClosed(int limitMs = 10000) {
        return WaitFor([this] { return closed_; }, limitMs);
    }

    template <typename Done>
    static bool WaitFor(Done done, int limitMs) {
        QDeadlineTimer deadline(limitMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

  private slots:
    void OnResponse(uint response, const QVariantMap& results) {
        response_ = response;
        results_ = results;
        responded_ = true;
    }
    void OnClosed(const QVariantMap&) { closed_ = true; }

  private:
    inline static const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
    inline static const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    inline static const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
    QString name_;
    QDBusConnection bus_;
    int tokens_ = 0;
    bool responded_ = false;
    uint response_ = 99;
    QVariantMap results_;
    bool closed_ = false;
};

}  // namespace orvane::portal_test
