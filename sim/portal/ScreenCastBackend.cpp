#include "sim/portal/ScreenCastBackend.h"

#include <unistd.h>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QImage>
#include <QThread>
#include <QTimer>

#include "sim/portal/PortalTypes.h"
#include "sim/portal/VideoNode.h"

namespace orvane::sim::portal {

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kControlPath = QStringLiteral("/org/orvane/ScreenCastControl");
const QString kScreenCast = QStringLiteral("org.freedesktop.impl.portal.ScreenCast");
const QString kSessionInterface = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString kRequestInterface = QStringLiteral("org.freedesktop.impl.portal.Request");
const QString kControlInterface = QStringLiteral("org.orvane.ScreenCastControl");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// What Start hands out as restore data, and recognises when the frontend passes it back.
const QString kRestoreVendor = QStringLiteral("orvane-sim");
constexpr uint kRestoreVersion = 1;

// One object on the bus; every call goes to the backend on the owner's thread.
class Endpoint : public QDBusVirtualObject {
  public:
    Endpoint(ScreenCastBackend* owner, ScreenCastBackend::Kind kind, QObject* context)
        : owner_(owner), kind_(kind), context_(context) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (QThread::currentThread() == context_->thread()) {
            owner_->Handle(kind_, message);
        } else {
            QMetaObject::invokeMethod(
                context_, [owner = owner_, kind = kind_, message] { owner->Handle(kind, message); },
                Qt::QueuedConnection);
        }
        return true;
    }
    QString introspect(const QString&) const override { return owner_->Introspect(kind_); }

  private:
    ScreenCastBackend* owner_;
    ScreenCastBackend::Kind kind_;
    QObject* context_;
};

// The D-Bus signature of a value as QtDBus read it from a message.
QString SignatureOf(const QVariant& value) {
    if (value.canConvert<QDBusArgument>() && value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    const char* s = QDBusMetaType::typeToSignature(value.metaType());
    return s != nullptr ? QString::fromLatin1(s) : QStringLiteral("?");
}

std::string Text(const QString& s) {
    return s.toStdString();
}

// The options as {"key":"signature"} for the log: what the frontend forwarded, with which types.
std::string OptionTypes(const QVariantMap& options) {
    JsonObject o;
    for (auto it = options.begin(); it != options.end(); ++it)
        o.Str(Text(it.key()), Text(SignatureOf(it.value())));
    return o.Text();
}

uint UintOption(const QVariantMap& options, const char* key, uint fallback) {
    const QVariant v = options.value(QLatin1String(key));
    return v.metaType() == QMetaType::fromType<uint>() ? v.toUInt() : fallback;
}

}  // namespace

struct ScreenCastBackend::Session {
    QString path;
    QString appId;
    QString id;
    uint types = 1;
    bool multiple = false;
    uint cursorMode = 1;
    uint persistMode = 0;
    bool restored = false;
    bool started = false;
    BackendOptions options;  // fixed at Start
    std::unique_ptr<VideoNode> node;
    std::uint64_t generation = 0;
    bool triggered = false;
    std::unique_ptr<QDBusVirtualObject> object;
    std::unique_ptr<QDBusVirtualObject> request;  // while the dialog is open
    QString requestPath;
    std::unique_ptr<QTimer> dialog;
    QDBusMessage pendingStart;
};

ScreenCastBackend::ScreenCastBackend(QDBusConnection bus, const BackendOptions& options, EventLog& log)
    : bus_(std::move(bus)), options_(options), current_(options), log_(log) {
    RegisterPortalTypes();
}

ScreenCastBackend::~ScreenCastBackend() {
    for (auto& [path, s] : sessions_) {
        StopNode(*s);
        bus_.unregisterObject(path);
        if (!s->requestPath.isEmpty())
            bus_.unregisterObject(s->requestPath);
    }
    sessions_.clear();
    bus_.unregisterObject(kPortalPath);
    bus_.unregisterObject(kControlPath);
}

bool ScreenCastBackend::Register(std::string& error) {
    portalObject_ = std::make_unique<Endpoint>(this, Kind::kPortal, &context_);
    controlObject_ = std::make_unique<Endpoint>(this, Kind::kControl, &context_);
    if (!bus_.registerVirtualObject(kPortalPath, portalObject_.get()) ||
        !bus_.registerVirtualObject(kControlPath, controlObject_.get())) {
        error = "cannot register the backend's objects on the bus";
        return false;
    }
    if (!bus_.registerService(QString::fromStdString(options_.busName))) {
        error = "cannot own the bus name " + options_.busName + ": " + Text(bus_.lastError().message());
        return false;
    }
    return true;
}

QString ScreenCastBackend::Introspect(Kind kind) const {
    switch (kind) {
        case Kind::kPortal:
            return QStringLiteral(
                "<interface name=\"org.freedesktop.impl.portal.ScreenCast\">"
                "<method name=\"CreateSession\"><arg type=\"o\" name=\"handle\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"session_handle\" direction=\"in\"/><arg type=\"s\" name=\"app_id\" "
                "direction=\"in\"/><arg type=\"a{sv}\" name=\"options\" direction=\"in\"/><arg type=\"u\" "
                "name=\"response\" direction=\"out\"/><arg type=\"a{sv}\" name=\"results\" "
                "direction=\"out\"/></method>"
                "<method name=\"SelectSources\"><arg type=\"o\" name=\"handle\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"session_handle\" direction=\"in\"/><arg type=\"s\" name=\"app_id\" "
                "direction=\"in\"/><arg type=\"a{sv}\" name=\"options\" direction=\"in\"/><arg type=\"u\" "
                "name=\"response\" direction=\"out\"/><arg type=\"a{sv}\" name=\"results\" "
                "direction=\"out\"/></method>"
                "<method name=\"Start\"><arg type=\"o\" name=\"handle\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"session_handle\" direction=\"in\"/><arg type=\"s\" name=\"app_id\" "
                "direction=\"in\"/><arg type=\"s\" name=\"parent_window\" direction=\"in\"/>"
                "<arg type=\"a{sv}\" name=\"options\" direction=\"in\"/><arg type=\"u\" name=\"response\" "
                "direction=\"out\"/><arg type=\"a{sv}\" name=\"results\" direction=\"out\"/></method>"
                "<property name=\"AvailableSourceTypes\" type=\"u\" access=\"read\"/>"
                "<property name=\"AvailableCursorModes\" type=\"u\" access=\"read\"/>"
                "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
        case Kind::kSession:
            return QStringLiteral(
                "<interface name=\"org.freedesktop.impl.portal.Session\"><method name=\"Close\"/>"
                "<signal name=\"Closed\"/><property name=\"version\" type=\"u\" "
                "access=\"read\"/></interface>");
        case Kind::kRequest:
            return QStringLiteral(
                "<interface name=\"org.freedesktop.impl.portal.Request\"><method "
                "name=\"Close\"/></interface>");
        case Kind::kControl:
            return QStringLiteral(
                "<interface name=\"org.orvane.ScreenCastControl\">"
                "<method name=\"Scenario\"><arg type=\"s\" name=\"name\" direction=\"in\"/></method>"
                "<method name=\"Resize\"><arg type=\"i\" name=\"width\" direction=\"in\"/><arg type=\"i\" "
                "name=\"height\" direction=\"in\"/><arg type=\"b\" name=\"done\" direction=\"out\"/></method>"
                "<method name=\"EndStream\"><arg type=\"b\" name=\"done\" direction=\"out\"/></method>"
                "<method name=\"CloseSession\"><arg type=\"b\" name=\"done\" direction=\"out\"/></method>"
                "<method name=\"Frames\"><arg type=\"t\" name=\"frames\" direction=\"out\"/></method>"
                "</interface>");
    }
    return {};
}

void ScreenCastBackend::Reply(const QDBusMessage& m, uint response, const QVariantMap& results) {
    bus_.send(m.createReply(QVariantList{QVariant::fromValue(response), QVariant::fromValue(results)}));
}

ScreenCastBackend::Session* ScreenCastBackend::Find(const QString& path) {
    const auto it = sessions_.find(path);
    return it == sessions_.end() ? nullptr : it->second.get();
}

ScreenCastBackend::Session* ScreenCastBackend::Latest() {
    Session* latest = nullptr;
    for (auto& [path, s] : sessions_)
        if (s->started && (latest == nullptr || s->generation > latest->generation))
            latest = s.get();
    return latest;
}

void ScreenCastBackend::Handle(Kind kind, const QDBusMessage& m) {
    if (m.type() != QDBusMessage::MethodCallMessage)
        return;
    if (m.interface() == kProperties) {
        Properties(m);
        return;
    }
    const QString member = m.member();
    if (kind == Kind::kPortal && (m.interface() == kScreenCast || m.interface().isEmpty())) {
        if (member == QLatin1String("CreateSession"))
            return CreateSession(m);
        if (member == QLatin1String("SelectSources"))
            return SelectSources(m);
        if (member == QLatin1String("Start"))
            return Start(m);
    } else if (kind == Kind::kSession && member == QLatin1String("Close")) {
        bus_.send(m.createReply());
        CloseSession(m.path(), "client", false);
        return;
    } else if (kind == Kind::kRequest && member == QLatin1String("Close")) {
        bus_.send(m.createReply());
        for (auto& [path, s] : sessions_) {
            if (s->requestPath == m.path() && s->dialog) {
                log_.Write(JsonObject().Str("event", "request-closed").Str("session", Text(path)));
                s->dialog.reset();
                bus_.unregisterObject(s->requestPath);
                s->requestPath.clear();
                Reply(s->pendingStart, 2, {});
                break;
            }
        }
        return;
    } else if (kind == Kind::kControl) {
        return Control(m);
    }
    bus_.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ") + member));
}

void ScreenCastBackend::Properties(const QDBusMessage& m) {
    const QVariantMap values{
        {QStringLiteral("AvailableSourceTypes"), QVariant::fromValue(current_.sourceTypes)},
        {QStringLiteral("AvailableCursorModes"), QVariant::fromValue(current_.cursorModes)},
        {QStringLiteral("version"), QVariant::fromValue(current_.version)}};
    const QList<QVariant> args = m.arguments();
    if (m.member() == QLatin1String("GetAll") && m.signature() == QLatin1String("s")) {
        bus_.send(
            m.createReply(QVariant::fromValue(args[0].toString() == kScreenCast ? values : QVariantMap{})));
    } else if (m.member() == QLatin1String("Get") && m.signature() == QLatin1String("ss") &&
               args[0].toString() == kScreenCast && values.contains(args[1].toString())) {
        bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(values.value(args[1].toString())))));
    } else {
        bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property")));
    }
}

void ScreenCastBackend::CreateSession(const QDBusMessage& m) {
    if (m.signature() != QLatin1String("oosa{sv}")) {
        bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (oosa{sv})")));
        return;
    }
    const QList<QVariant> a = m.arguments();
    const QString path = a[1].value<QDBusObjectPath>().path();
    if (sessions_.count(path) != 0) {
        Reply(m, 2, {});
        return;
    }
    auto s = std::make_unique<Session>();
    s->path = path;
    s->appId = a[2].toString();
    s->id = QStringLiteral("orvane-sim-%1").arg(nextSessionId_++);
    s->object = std::make_unique<Endpoint>(this, Kind::kSession, &context_);
    if (!bus_.registerVirtualObject(path, s->object.get())) {
        Reply(m, 2, {});
        return;
    }
    log_.Write(JsonObject()
                   .Str("event", "create-session")
                   .Str("session", Text(path))
                   .Str("app_id", Text(s->appId))
                   .Raw("option_types", OptionTypes(qdbus_cast<QVariantMap>(a[3]))));
    const QString id = s->id;
    sessions_[path] = std::move(s);
    Reply(m, 0, {{QStringLiteral("session_id"), id}});
}

void ScreenCastBackend::SelectSources(const QDBusMessage& m) {
    if (m.signature() != QLatin1String("oosa{sv}")) {
        bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (oosa{sv})")));
        return;
    }
    const QList<QVariant> a = m.arguments();
    Session* s = Find(a[1].value<QDBusObjectPath>().path());
    if (s == nullptr) {
        Reply(m, 2, {});
        return;
    }
    const QVariantMap options = qdbus_cast<QVariantMap>(a[3]);
    s->types = UintOption(options, "types", 1);
    s->multiple = options.value(QStringLiteral("multiple")).toBool();
    s->cursorMode = UintOption(options, "cursor_mode", 1);
    s->persistMode = UintOption(options, "persist_mode", 0);
    std::string restore = "none";
    if (options.contains(QStringLiteral("restore_data"))) {
        RestoreData data;
        restore = "foreign";
        if (ReadStructure(options.value(QStringLiteral("restore_data")), "(suv)", data) &&
            data.vendor == kRestoreVendor && data.version == kRestoreVersion) {
            restore = "ours";
            s->restored = true;
        }
    }
    log_.Write(JsonObject()
                   .Str("event", "select-sources")
                   .Str("session", Text(s->path))
                   .Int("types", s->types)
                   .Bool("multiple", s->multiple)
                   .Int("cursor_mode", s->cursorMode)
                   .Int("persist_mode", s->persistMode)
                   .Str("restore_data", restore)
                   .Raw("option_types", OptionTypes(options)));
    Reply(m, 0, {});
}

void ScreenCastBackend::Start(const QDBusMessage& m) {
    if (m.signature() != QLatin1String("oossa{sv}")) {
        bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (oossa{sv})")));
        return;
    }
    const QList<QVariant> a = m.arguments();
    const QString handle = a[0].value<QDBusObjectPath>().path();
    Session* s = Find(a[1].value<QDBusObjectPath>().path());
    if (s == nullptr || s->started || s->dialog) {
        Reply(m, 2, {});
        return;
    }
    s->options = current_;
    const bool restored = s->restored;
    const int delay = restored ? 0 : s->options.dialogMs;
    log_.Write(JsonObject()
                   .Str("event", "start")
                   .Str("session", Text(s->path))
                   .Str("parent_window", Text(a[3].toString()))
                   .Bool("dialog", !restored)
                   .Bool("restored", restored));
    if (delay <= 0) {
        FinishStart(s->path, m, restored);
        return;
    }
    // The dialog stays open for a while; the frontend may close it through the Request object.
    s->pendingStart = m;
    s->requestPath = handle;
    s->request = std::make_unique<Endpoint>(this, Kind::kRequest, &context_);
    bus_.registerVirtualObject(handle, s->request.get());
    s->dialog = std::make_unique<QTimer>();
    s->dialog->setSingleShot(true);
    const QString path = s->path;
    QObject::connect(s->dialog.get(), &QTimer::timeout, &context_, [this, path, m, restored] {
        if (Session* open = Find(path)) {
            bus_.unregisterObject(open->requestPath);
            open->requestPath.clear();
            open->dialog.release()->deleteLater();
        }
        FinishStart(path, m, restored);
    });
    s->dialog->start(delay);
}

void ScreenCastBackend::FinishStart(const QString& sessionPath, const QDBusMessage& m, bool restored) {
    Session* s = Find(sessionPath);
    if (s == nullptr) {
        Reply(m, 2, {});
        return;
    }
    const BackendOptions& o = s->options;
    if (o.answer != StartAnswer::kGrant) {
        log_.Write(JsonObject()
                       .Str("event", "answer")
                       .Str("session", Text(sessionPath))
                       .Int("response", int(o.answer)));
        Reply(m, static_cast<uint>(o.answer), {});
        return;
    }
    s->generation = nextGeneration_++;
    s->node = std::make_unique<VideoNode>();
    const std::uint64_t generation = s->generation;
    std::string error;
    const bool ok = s->node->Start(
        o.shape,
        [this, sessionPath, generation](VideoNode::Event e, std::uint64_t frames, const std::string& detail) {
            QMetaObject::invokeMethod(
                &context_,
                [this, sessionPath, generation, e, frames, detail] {
                    OnNodeEvent(sessionPath, generation, static_cast<int>(e), frames, detail);
                },
                Qt::QueuedConnection);
        },
        error);
    if (!ok) {
        log_.Write(JsonObject().Str("event", "error").Str("session", Text(sessionPath)).Str("detail", error));
        s->node.reset();
        Reply(m, 2, {});
        return;
    }
    s->started = true;
    PortalStream stream;
    stream.node = s->node->nodeId();
    stream.properties = {
        {QStringLiteral("position"), QVariant::fromValue(IntPair{0, 0})},
        {QStringLiteral("size"), QVariant::fromValue(IntPair{o.shape.width, o.shape.height})},
        {QStringLiteral("source_type"), QVariant::fromValue(uint(1))}};
    QVariantMap results{{QStringLiteral("streams"), QVariant::fromValue(PortalStreams{stream})}};
    if (s->persistMode > 0) {
        results.insert(QStringLiteral("persist_mode"), QVariant::fromValue(s->persistMode));
        results.insert(QStringLiteral("restore_data"),
                       QVariant::fromValue(RestoreData{kRestoreVendor, kRestoreVersion,
                                                       QDBusVariant(QStringLiteral("SIM-1"))}));
    }
    log_.Write(JsonObject()
                   .Str("event", "answer")
                   .Str("session", Text(sessionPath))
                   .Int("response", 0)
                   .Int("node", stream.node)
                   .Int("width", o.shape.width)
                   .Int("height", o.shape.height)
                   .Str("format", PixelOrderName(o.shape.order))
                   .Bool("damage", o.shape.damage)
                   .Bool("restored", restored)
                   .Bool("restore_data", s->persistMode > 0));
    Reply(m, 0, results);
}

void ScreenCastBackend::OnNodeEvent(const QString& sessionPath, std::uint64_t generation, int event,
                                    std::uint64_t frames, const std::string& detail) {
    Session* s = Find(sessionPath);
    if (s == nullptr || s->generation != generation || !s->node)
        return;
    const auto e = static_cast<VideoNode::Event>(event);
    if (e != VideoNode::Event::kFrame) {
        static const char* const names[] = {"streaming", "paused", "format", "error", "frame"};
        log_.Write(JsonObject()
                       .Str("event", "stream")
                       .Str("session", Text(sessionPath))
                       .Str("state", names[event])
                       .Int("frames", static_cast<long long>(frames))
                       .Str("detail", detail));
        return;
    }
    if (frames == 1 || options_.verbose)
        log_.Write(
            JsonObject().Str("event", "frame").Str("session", Text(sessionPath)).Int("frames", frames));
    const BackendOptions& o = s->options;
    if (o.trigger == Trigger::kNone || s->triggered || frames < o.afterFrames)
        return;
    s->triggered = true;
    switch (o.trigger) {
        case Trigger::kCloseSession:
            CloseSession(sessionPath, "backend", true);
            break;
        case Trigger::kEndStream:
            EndStream(*s, "scenario");
            break;
        case Trigger::kResize: {
            const int w = o.resizeWidth > 0 ? o.resizeWidth : o.shape.width * 3 / 4;
            const int h = o.resizeHeight > 0 ? o.resizeHeight : o.shape.height * 3 / 4;
            log_.Write(JsonObject()
                           .Str("event", "resize")
                           .Str("session", Text(sessionPath))
                           .Int("frames", frames)
                           .Int("width", w)
                           .Int("height", h));
            s->node->Resize(w, h);
            break;
        }
        case Trigger::kNone:
            break;
    }
}

std::uint64_t ScreenCastBackend::StopNode(Session& s) {
    if (!s.node)
        return 0;
    s.node->Stop();
    const std::uint64_t frames = s.node->frames();
    const int w = s.node->width(), h = s.node->height();
    if (!options_.picturePng.empty() && frames > 0 && w > 0 && h > 0) {
        // Format_RGB32 is B, G, R, x in memory on this little-endian machine.
        QImage image(w, h, QImage::Format_RGB32);
        TestPicture().Draw(image.bits(), w, h, static_cast<int>(image.bytesPerLine()), PixelOrder::kBGRx,
                           frames - 1);
        const bool saved = image.save(QString::fromStdString(options_.picturePng), "PNG");
        log_.Write(JsonObject()
                       .Str("event", "picture")
                       .Str("file", options_.picturePng)
                       .Bool("ok", saved)
                       .Int("frame", static_cast<long long>(frames - 1))
                       .Int("width", w)
                       .Int("height", h));
    }
    s.node.reset();
    return frames;
}

void ScreenCastBackend::EndStream(Session& s, const char* why) {
    if (!s.node)
        return;
    const std::uint64_t frames = StopNode(s);
    log_.Write(JsonObject()
                   .Str("event", "stream-ended")
                   .Str("session", Text(s.path))
                   .Str("by", why)
                   .Int("frames", static_cast<long long>(frames)));
}

void ScreenCastBackend::CloseSession(const QString& path, const char* by, bool emitClosed) {
    const auto it = sessions_.find(path);
    if (it == sessions_.end())
        return;
    Session& s = *it->second;
    if (emitClosed)
        bus_.send(QDBusMessage::createSignal(path, kSessionInterface, QStringLiteral("Closed")));
    const std::uint64_t frames = StopNode(s);
    if (s.dialog) {
        s.dialog.reset();
        Reply(s.pendingStart, 2, {});
    }
    if (!s.requestPath.isEmpty())
        bus_.unregisterObject(s.requestPath);
    bus_.unregisterObject(path);
    log_.Write(JsonObject()
                   .Str("event", "session-closed")
                   .Str("session", Text(path))
                   .Str("by", by)
                   .Int("frames", static_cast<long long>(frames)));
    sessions_.erase(it);
}

void ScreenCastBackend::Control(const QDBusMessage& m) {
    const QString member = m.member();
    const QList<QVariant> a = m.arguments();
    Session* s = Latest();
    if (member == QLatin1String("Scenario") && m.signature() == QLatin1String("s")) {
        BackendOptions next = a[0].toString() == QLatin1String("normal") ? options_ : current_;
        if (!ApplyScenario(Text(a[0].toString()), next) || next.noPortal) {
            bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown scenario")));
            return;
        }
        current_ = next;
        log_.Write(JsonObject().Str("event", "control").Str("scenario", Text(a[0].toString())));
        bus_.send(m.createReply());
    } else if (member == QLatin1String("Resize") && m.signature() == QLatin1String("ii")) {
        const int w = a[0].toInt(), h = a[1].toInt();
        const bool ok = s != nullptr && s->node && w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
        if (ok) {
            log_.Write(JsonObject()
                           .Str("event", "resize")
                           .Str("session", Text(s->path))
                           .Int("frames", s->node->frames())
                           .Int("width", w)
                           .Int("height", h));
            s->node->Resize(w, h);
        }
        bus_.send(m.createReply(QVariant::fromValue(ok)));
    } else if (member == QLatin1String("EndStream") && m.signature().isEmpty()) {
        const bool ok = s != nullptr && s->node;
        if (ok)
            EndStream(*s, "control");
        bus_.send(m.createReply(QVariant::fromValue(ok)));
    } else if (member == QLatin1String("CloseSession") && m.signature().isEmpty()) {
        const bool ok = s != nullptr;
        bus_.send(m.createReply(QVariant::fromValue(ok)));
        if (ok)
            CloseSession(s->path, "control", true);
    } else if (member == QLatin1String("Frames") && m.signature().isEmpty()) {
        const qulonglong frames = s != nullptr && s->node ? s->node->frames() : 0;
        bus_.send(m.createReply(QVariant::fromValue(frames)));
    } else {
        bus_.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ") + member));
    }
}

}  // namespace orvane::sim::portal
