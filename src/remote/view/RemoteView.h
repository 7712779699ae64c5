// CRemoteView: the podium PC's screen on the pad during remote control. A frameless top-level
// window over the pad's whole primary screen, below the main window (which keeps itself on top;
// this window never makes itself topmost). It paints the frame sink's picture stretched over the
// whole window, after a frame only where the frame's tiles land (on X11 the X server draws it from the
// picture's own memory, so no window-sized copy is kept), and hands every pointer action, touch and
// key on to the podium PC through RemoteInput, converted to remote desktop coordinates by its ViewMapping.
//
// Ownership: CRemoteControl owns the view, the frame sink, the record and the RemoteInput; all
// outlive the view. The owner ends the communication object's threads before it destroys the
// view.
//
// Threads: the widget lives on the GUI thread and every member but the RemoteViewEvents calls is
// for the GUI thread only. The RemoteViewEvents calls come from the control thread or the receive
// thread: they only queue the work to the GUI thread (FrameChanged coalesces to one pending
// repaint, of the tiles changed since the last one).
//
// Keys: key records through the KeyForwarder (a key-up only after its key-down went out; held keys
// are released when the window loses the focus or begins to close); text the input method commits
// goes out as characters at once, before the record of the key that committed it; the input
// method's preedit stays on the pad. The Hangul key is watched on the X connection (the input
// method takes its press) and each press sends the toggle.
//
// Closing: BeginClose() stops painting and forwarding at once (input after it is dropped, the
// mapping is off). A close the window system asks for (Alt+F4 under a window manager) is refused:
// only the owner ends remote viewing.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>

#include "remote/RemoteSeams.h"
#include "remote/core/KeyForwarder.h"
#include "remote/view/PointerInput.h"
#include "remote/view/ViewMapping.h"

class QTouchEvent;

namespace orvane {

class CFrameSink;
class CRHInfo;
class HangulKeyWatch;
class WindowPicture;

class CRemoteView : public QWidget, public RemoteViewEvents {
  public:
    CRemoteView(const CRHInfo& rh, CFrameSink& sink, RemoteInput& input);
    ~CRemoteView() override;

    // GUI thread. Goes full screen: (0, 0) with the size of the pad's primary screen, shown, with
    // the keyboard focus; the scale from the record's desktop size, then its selected monitor.
    // The owner raises the main window afterwards.
    void ShowFullScreen();
    // GUI thread. The closing flag: no painting, the mapping off, no input handed on.
    void BeginClose();
    bool closing() const { return closing_; }
    // GUI thread. The main window's monitor command: handed on unless closing.
    void RequestMonitor(int wParam, int lParam);

    // RemoteViewEvents: any thread; queued to the GUI thread.
    void FrameChanged() override;
    void DesktopSizeReported() override;
    void MonitorSelected(int monitor) override;

    const ViewMapping& mapping() const { return mapping_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // None while the window system draws the picture: the toolkit paints nothing into this window.
    QPaintEngine* paintEngine() const override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The picture drawn by the window system where `region` (widget coordinates) lies; false when
    // it refused.
    bool DrawOnScreen(const QRegion& region);
    void OnDesktopSize();
    void OnMonitor(int monitor);
    void RepaintChanged();
    void Button(QMouseEvent* event, ButtonAction action);
    void AddMouse(std::uint16_t message, int flags, QPoint window, std::int16_t wheelDelta);
    void Key(QKeyEvent* event, bool press);
    void SendKeyText(const QString& text);
    void ReleaseHeldKeys();
    bool HandleTouch(QTouchEvent* event);

    const CRHInfo& rh_;
    CFrameSink& sink_;
    RemoteInput& input_;
    ViewMapping mapping_;
    KeyForwarder keys_;
    std::unique_ptr<HangulKeyWatch> hangulWatch_;
    // Draws the picture into the window from the sink's memory; null where that is not possible
    // (then the toolkit paints it through its backing store).
    std::unique_ptr<WindowPicture> windowPicture_;
    TouchGesture touch_;
    bool closing_ = false;
    std::atomic<bool> repaintQueued_{false};
};

}  // namespace orvane
