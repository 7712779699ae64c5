// PortalClient: the conversation with the desktop's screen-cast portal (org.freedesktop.portal.Desktop,
// interface org.freedesktop.portal.ScreenCast) over the session bus: its properties, CreateSession,
// SelectSources, Start (the user's dialog), OpenPipeWireRemote; then it watches the session until it
// is closed. Each request's Response signal is subscribed to before the call is made (the portal may
// answer at once), on the request path made of our bus name and a handle token of our own, and each
// call is made only after the previous one's answer. Every call and every answer has a time limit,
// except the answer to Start: that is the user's, in the portal's dialog.
//
// Thread: the owner's (a Qt thread with an event loop: the GUI thread); nothing here blocks it.
// Ownership: the owner's; destroying it closes the portal session (or the open request: the dialog
// goes away) and no callback comes after. Trust: every answer comes from another process and is read
// with its expected D-Bus type; anything else is a portal error.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/ScreenSource.h"

class QTimer;

namespace orvane {

// The options of SelectSources, without the handle token: monitors only, one, the pointer drawn
// into the picture when the portal offers that (`cursorModes` bit 2), kept for later (persist mode 2,
// until revoked) and restored from `restoreToken` when the interface is version 4 or later. Every
// number is a D-Bus uint32: the portal refuses other types.
QVariantMap ScreenCastSelectOptions(unsigned version, unsigned cursorModes, const QString& restoreToken);

struct PortalStream {
    unsigned nodeId = 0;
    int width = 0;  // 0 when the portal did not say
    int height = 0;
};

class PortalClient : public QObject {
    Q_OBJECT

  public:
    struct Timings {
        int callMs = 3000;  // each method call's reply and each answer other than Start's
    };
    // The result of Open(): ok with the stream and a PipeWire descriptor (the receiver owns it), or
    // a failure. `restoreToken` is the portal's new token (empty when it gave none).
    using Opened = std::function<void(const ScreenSourceStatus& status, const PortalStream& stream, int fd,
                                      const QString& restoreToken)>;
    // The portal closed the session after it was opened.
    using Closed = std::function<void()>;

    PortalClient(QDBusConnection bus, Timings timings, QString restoreToken, Opened opened, Closed closed);
    ~PortalClient() override;

    // Starts the conversation; `opened` comes once, later, from the event loop.
    void Open();

  private Q_SLOTS:
    void OnResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void OnSessionClosed(const QVariantMap& details, const QDBusMessage& message);

  private:
    enum class Step { kIdle, kProperties, kCreateSession, kSelectSources, kStart, kOpenRemote, kOpen, kDone };
    // `activate`: the bus may start a portal that is installed but not running yet (the first call only;
    // it then has up to kActivationMs, so that a missing portal is still reported within 5 s).
    void Call(const QString& interface, const QString& method, const QVariantList& args,
              std::function<void(const QDBusMessage&)> reply, bool activate = false);
    static constexpr int kActivationMs = 4500;
    // Subscribes to the Response of the request with handle token `token`, then calls.
    void Request(const QString& method, QVariantList args, QVariantMap options);
    void Advance(const QVariantMap& results);
    void Subscribe(const QString& path);
    void Finish(const ScreenSourceStatus& status, const PortalStream& stream = {}, int fd = -1);
    void Unsubscribe();
    QString NewToken();

    QDBusConnection bus_;
    Timings timings_;
    QString restoreToken_;
    Opened opened_;
    Closed closed_;
    Step step_ = Step::kIdle;
    QString sender_;       // our unique bus name, as used in request paths
    QString portalOwner_;  // the portal's unique bus name (the sender of its answers)
    unsigned version_ = 0;
    unsigned cursorModes_ = 0;
    QString sessionPath_;
    QString requestPath_;  // the request whose Response we wait for
    QString newToken_;
    PortalStream stream_;
    QTimer* answerTimer_ = nullptr;
};

}  // namespace orvane
