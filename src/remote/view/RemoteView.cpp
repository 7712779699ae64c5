#include "remote/view/RemoteView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/WindowPicture.h"
#include "remote/core/FrameSink.h"
#include "remote/view/HangulKeyWatch.h"
#include "util/Checks.h"
#include "util/DebugLog.h"

namespace orvane {

CRemoteView::CRemoteView(const CRHInfo& rh, CFrameSink& sink, RemoteInput& input)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), rh_(rh), sink_(sink), input_(input) {
    setWindowTitle(QString::fromStdU16String(rh_.name));
    // Every paint covers the whole window: nothing erases the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Decided before the window exists: a window painted on screen gets no backing store.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        windowPicture_ = WindowPicture::Open();
        if (windowPicture_)
            setAttribute(Qt::WA_PaintOnScreen);
    }
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    hangulWatch_ = std::make_unique<HangulKeyWatch>(*this, [this] {
        if (!closing_)
            input_.ToggleInputMethod();
    });
}

CRemoteView::~CRemoteView() = default;

void CRemoteView::ShowFullScreen() {
    ORVANE_CHECK_THREAD(this);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen != nullptr ? screen->size() : QSize(1, 1);
    setGeometry(QRect(QPoint(0, 0), size));
    show();
    OnDesktopSize();
    OnMonitor(rh_.selectedMonitor.load());
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void CRemoteView::BeginClose() {
    ORVANE_CHECK_THREAD(this);
    ReleaseHeldKeys();
    closing_ = true;
    mapping_.SetMappingOn(false);
    touch_.Cancel();
}

void CRemoteView::RequestMonitor(int wParam, int lParam) {
    ORVANE_CHECK_THREAD(this);
    if (!closing_)
        input_.RequestMonitor(wParam, lParam);
}

void CRemoteView::FrameChanged() {
    // Any thread: at most one repaint waits in the GUI thread's queue.
    if (repaintQueued_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintQueued_ = false;
            RepaintChanged();
        },
        Qt::QueuedConnection);
}

void CRemoteView::RepaintChanged() {
    ORVANE_CHECK_THREAD(this);
    const CFrameSink::Changed changed = sink_.TakeChanged();
    if (closing_ || width() < 1 || height() < 1)
        return;
    if (changed.whole || changed.pictureSize.isEmpty()) {
        update();
        return;
    }
    // Window pixels per picture pixel. A changed picture pixel reaches the window pixels whose
    // smooth samples read it: one picture pixel further on each side.
    const double sx = static_cast<double>(width()) / changed.pictureSize.width();
    const double sy = static_cast<double>(height()) / changed.pictureSize.height();
    QRegion region;
    for (const QRect& r : changed.rects) {
        const int left = static_cast<int>(std::floor((r.left() - 1) * sx));
        const int top = static_cast<int>(std::floor((r.top() - 1) * sy));
        const int right = static_cast<int>(std::ceil((r.right() + 2) * sx));
        const int bottom = static_cast<int>(std::ceil((r.bottom() + 2) * sy));
        region += QRect(left, top, right - left, bottom - top) & rect();
    }
    if (!region.isEmpty())
        update(region);
}

void CRemoteView::DesktopSizeReported() {
    QMetaObject::invokeMethod(
        this, [this] { OnDesktopSize(); }, Qt::QueuedConnection);
}

void CRemoteView::MonitorSelected(int monitor) {
    QMetaObject::invokeMethod(
        this, [this, monitor] { OnMonitor(monitor); }, Qt::QueuedConnection);
}

void CRemoteView::OnDesktopSize() {
    ORVANE_CHECK_THREAD(this);
    if (!closing_)
        mapping_.OnSize(size(), RemoteGeometry::From(rh_));
}

void CRemoteView::OnMonitor(int monitor) {
    ORVANE_CHECK_THREAD(this);
    if (closing_)
        return;
    mapping_.OnMonitor(ViewMapping::kMonitorSelectionKey, monitor, size(), RemoteGeometry::From(rh_));
    update();
}

void CRemoteView::paintEvent(QPaintEvent* event) {
    ORVANE_CHECK_THREAD(this);
    // Once closing began the window keeps what it shows (frames that still arrive are not shown);
    // the view goes away right after.
    if (closing_ || width() < 1 || height() < 1)
        return;
    if (windowPicture_) {
        if (DrawOnScreen(event->region()))
            return;
        // Once more from the start (the window may have been made anew), then for good.
        windowPicture_->Reset();
        if (DrawOnScreen(event->region()))
            return;
        // The server refused: from here on the toolkit paints the window, through a backing store.
        DebugLog("remote view: the X server cannot draw the picture; painting it ourselves");
        windowPicture_.reset();
        setAttribute(Qt::WA_PaintOnScreen, false);
        update();
        return;
    }
    QPainter painter(this);
    if (sink_.Size().isEmpty())
        painter.fillRect(event->rect(), Qt::black);  // before the first frame: no stale screen contents
    else
        sink_.Paint(painter, rect(), event->region());
}

QPaintEngine* CRemoteView::paintEngine() const {
    return windowPicture_ ? nullptr : QWidget::paintEngine();
}

bool CRemoteView::DrawOnScreen(const QRegion& region) {
    // Window pixels: the window system knows nothing of the toolkit's scale factor.
    const qreal scale = devicePixelRatioF();
    const QRect target(QPoint(0, 0), (QSizeF(size()) * scale).toSize());
    QRegion pixels;
    for (const QRect& r : region)
        pixels += QRectF(QPointF(r.topLeft()) * scale, QSizeF(r.size()) * scale).toAlignedRect();
    if (!windowPicture_->SetWindow(static_cast<std::uint32_t>(winId())))
        return false;
    bool ok = true;
    const bool drawn = sink_.DrawWith([&](const CFrameSink::PictureMemory& memory) {
        if (memory.id != windowPicture_->attachedId())
            ok = windowPicture_->Attach(memory.fd, memory.size.width(), memory.size.height(), memory.id);
        ok = ok && windowPicture_->Draw(target, pixels);
    });
    if (!drawn)
        ok = windowPicture_->Fill(pixels);  // before the first frame: no stale screen contents
    return ok;
}

void CRemoteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnDesktopSize();
}

void CRemoteView::closeEvent(QCloseEvent* event) {
    // The window system's close (Alt+F4 under a window manager) never ends remote viewing.
    if (event->spontaneous() && !closing_)
        event->ignore();
    else
        event->accept();
}

void CRemoteView::AddMouse(std::uint16_t message, int flags, QPoint window, std::int16_t wheelDelta) {
    if (closing_)
        return;
    const QPoint remote = mapping_.ToRemote(window);
    input_.AddMouseEvent(MouseEventRecord{message, flags, remote.x(), remote.y(), wheelDelta});
}

void CRemoteView::Button(QMouseEvent* event, ButtonAction action) {
    ORVANE_CHECK_THREAD(this);
    event->accept();
    // Touches are handled as touches; a mouse event Qt made from one would be a second click.
    if (event->source() == Qt::MouseEventSynthesizedByQt)
        return;
    const std::uint16_t message = ButtonMessage(event->button(), action);
    if (message != 0)
        AddMouse(message, MouseFlags(event->buttons(), event->modifiers()), event->position().toPoint(), 0);
}

void CRemoteView::mousePressEvent(QMouseEvent* event) {
    Button(event, ButtonAction::kDown);
}
void CRemoteView::mouseReleaseEvent(QMouseEvent* event) {
    Button(event, ButtonAction::kUp);
}
void CRemoteView::mouseDoubleClickEvent(QMouseEvent* event) {
    Button(event, ButtonAction::kDoubleClick);
}

void CRemoteView::mouseMoveEvent(QMouseEvent* event) {
    ORVANE_CHECK_THREAD(this);
    event->accept();
    if (event->source() == Qt::MouseEventSynthesizedByQt)
        return;
    const QPoint remote = mapping_.ToRemote(event->position().toPoint());
    if (!ProcessMoveFilter().Take(remote) || closing_)
        return;
    input_.AddMouseEvent(MouseEventRecord{
        mouse_message::kMove, MouseFlags(event->buttons(), event->modifiers()), remote.x(), remote.y(), 0});
}

void CRemoteView::wheelEvent(QWheelEvent* event) {
    ORVANE_CHECK_THREAD(this);
    event->accept();
    const int angle = event->angleDelta().y();
    if (angle != 0)
        AddMouse(mouse_message::kWheel, MouseFlags(event->buttons(), event->modifiers()),
                 event->position().toPoint(), WheelDelta(angle));
}

bool CRemoteView::HandleTouch(QTouchEvent* event) {
    ORVANE_CHECK_THREAD(this);
    event->accept();
    const auto& points = event->points();
    if (closing_ || event->type() == QEvent::TouchCancel || points.size() != 1) {
        touch_.Cancel();
        return true;
    }
    const QPoint point = points.front().position().toPoint();
    switch (event->type()) {
        case QEvent::TouchBegin:
            touch_.Begin(point);
            break;
        case QEvent::TouchUpdate:
            if (const auto step = touch_.Move(point))
                AddMouse(mouse_message::kWheel, 0, step->point, step->delta);
            break;
        case QEvent::TouchEnd:
            if (const auto tap = touch_.End(point)) {
                const int modifiers = MouseFlags(Qt::NoButton, event->modifiers());
                AddMouse(mouse_message::kLeftDown, modifiers | mk::kLeftButton, *tap, 0);
                AddMouse(mouse_message::kLeftUp, modifiers, *tap, 0);
            }
            break;
        default:
            break;
    }
    return true;
}

void CRemoteView::Key(QKeyEvent* event, bool press) {
    ORVANE_CHECK_THREAD(this);
    event->accept();
    if (closing_)
        return;
    PadKeyEvent key;
    key.qtKey = event->key();
    key.nativeScanCode = event->nativeScanCode();
    key.press = press;
    key.autoRepeat = event->isAutoRepeat();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    key.shift = modifiers.testFlag(Qt::ShiftModifier);
    key.control = modifiers.testFlag(Qt::ControlModifier);
    key.alt = modifiers.testFlag(Qt::AltModifier);
    // A character of a key the podium PC has no virtual key for goes out as a character, as
    // Windows would send it with no forwarded key held.
    if (press && MapKey(key.qtKey, key.nativeScanCode).virtualKey == 0)
        SendKeyText(event->text());
    // A Hangul press the X watch already reported (the input method let it through, or there is
    // none) is not sent twice.
    const bool reported = key.qtKey == Qt::Key_Hangul && !key.autoRepeat && hangulWatch_->Seen(press);
    const KeyAction action = keys_.OnKey(key);
    for (const KeyEventRecord& record : action.records)
        input_.AddKeyEvent(record);
    if (action.toggleInputMethod && !reported)
        input_.ToggleInputMethod();
}

void CRemoteView::keyPressEvent(QKeyEvent* event) {
    Key(event, true);
}
void CRemoteView::keyReleaseEvent(QKeyEvent* event) {
    Key(event, false);
}

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

std::u16string_view Units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

void CRemoteView::SendKeyText(const QString& text) {
    if (closing_ || text.isEmpty() || std::any_of(text.begin(), text.end(), IsControl))
        return;  // control characters are keys, not text
    for (const int code : keys_.OnKeyText(Units(text)))
        input_.SendCharacter(code);
}

void CRemoteView::ReleaseHeldKeys() {
    if (closing_)
        return;
    for (const KeyEventRecord& record : keys_.ReleaseAll())
        input_.AddKeyEvent(record);
}

void CRemoteView::inputMethodEvent(QInputMethodEvent* event) {
    ORVANE_CHECK_THREAD(this);
    event->accept();
    // Text the input method committed (a finished syllable) goes out whole, whatever keys are
    // held, before the key event that finished it reaches keyPressEvent. The preedit stays here.
    if (closing_)
        return;
    const QString commit = event->commitString();
    for (const int code : KeyForwarder::OnCommit(Units(commit)))
        if (!IsControl(QChar(static_cast<char16_t>(code))))
            input_.SendCharacter(code);
}

QVariant CRemoteView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return !closing_;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        case Qt::ImCursorRectangle:
            return QRect(0, 0, 1, 1);
        default:
            return QWidget::inputMethodQuery(query);
    }
}

void CRemoteView::focusOutEvent(QFocusEvent* event) {
    // No key stays down at the podium PC while the pad types elsewhere.
    ReleaseHeldKeys();
    QWidget::focusOutEvent(event);
}

bool CRemoteView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Every key belongs to the podium PC: no shortcut of the pad's windows fires.
            event->accept();
            return true;
        case QEvent::KeyPress:
            // Tab and Backtab too, which QWidget would take for moving the focus.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return HandleTouch(static_cast<QTouchEvent*>(event));
        default:
            return QWidget::event(event);
    }
}

}  // namespace orvane
