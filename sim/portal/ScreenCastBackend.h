// The simulated desktop's ScreenCast backend: the object the real xdg-desktop-portal frontend calls
// (org.freedesktop.impl.portal.ScreenCast at /org/freedesktop/portal/desktop, with an
// org.freedesktop.impl.portal.Session object per session and an org.freedesktop.impl.portal.Request
// object while the "dialog" is open), plus a control object for tests and the demo
// (org.orvane.ScreenCastControl at /org/orvane/ScreenCastControl).
//
// Trust: every call comes from the bus; arguments are checked for their D-Bus types before use and
// a call with wrong ones gets an InvalidArgs error (the frontend in front of us has already checked
// the client's). Threads: everything runs on the thread that owns the QCoreApplication; the video
// nodes' events are posted there. Each session publishes at most one VideoNode.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "sim/EventLog.h"
#include "sim/portal/BackendOptions.h"

class QDBusVirtualObject;

namespace orvane::sim::portal {

class ScreenCastBackend {
  public:
    ScreenCastBackend(QDBusConnection bus, const BackendOptions& options, EventLog& log);
    ~ScreenCastBackend();
    ScreenCastBackend(const ScreenCastBackend&) = delete;
    ScreenCastBackend& operator=(const ScreenCastBackend&) = delete;

    // Registers the objects, then takes the bus name. False with `error` when either fails.
    bool Register(std::string& error);

    // Called by the objects registered on the bus (the `kind` tells which).
    enum class Kind { kPortal, kSession, kRequest, kControl };
    void Handle(Kind kind, const QDBusMessage& message);
    QString Introspect(Kind kind) const;

  private:
    struct Session;
    void CreateSession(const QDBusMessage& m);
    void SelectSources(const QDBusMessage& m);
    void Start(const QDBusMessage& m);
    void FinishStart(const QString& sessionPath, const QDBusMessage& m, bool restored);
    void Properties(const QDBusMessage& m);
    void Control(const QDBusMessage& m);
    void CloseSession(const QString& path, const char* by, bool emitClosed);
    void EndStream(Session& s, const char* why);
    // Stops the session's node (if any), saving its last frame for --picture-png first.
    std::uint64_t StopNode(Session& s);
    void OnNodeEvent(const QString& sessionPath, std::uint64_t generation, int event, std::uint64_t frames,
                     const std::string& detail);
    Session* Find(const QString& path);
    Session* Latest();
    void Reply(const QDBusMessage& m, uint response, const QVariantMap& results);

    QDBusConnection bus_;
    BackendOptions options_;  // as given at start
    BackendOptions current_;  // after Scenario() calls
    EventLog& log_;
    QObject context_;  // posts to the owner thread
    std::unique_ptr<QDBusVirtualObject> portalObject_, controlObject_;
    std::map<QString, std::unique_ptr<Session>> sessions_;
    std::uint64_t nextGeneration_ = 1;
    int nextSessionId_ = 1;
};

}  // namespace orvane::sim::portal
