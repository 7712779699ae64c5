// CNoteToolDlg: the note palette, a small always-on-top tool window at the right edge of the pad's
// screen. It switches between touch mode (the pad is used normally), writing mode (writing over a
// frozen snapshot of the screen) and whiteboard mode (writing on a white board); chooses pen or
// eraser, pen size, pen colour and the highlighter; clears the drawing; and saves it as a dated JPEG
// note on the Desktop. It owns the drawing surface (CNoteToolWnd) while a drawing mode is on and keeps
// the stacking palette > main window > surface. The chosen colour and size are stored per user.
//
// Made by the features object on the first tap of the note-tool button and kept (hidden when closed)
// until the program ends. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "notetool/NoteSaver.h"
#include "notetool/NoteToolWnd.h"
#include "platform/ScreenSource.h"

class QLabel;
class QTimer;

namespace orvane {

class CImageButton;
class NoteToolHost;

// Waits of the palette, as fields so tests need not sleep through them.
struct NoteToolTimings {
    int hideMs = 200;  // the palette hidden before the snapshot, so it leaves the screen
    int snapshotSettleMs =
        100;  // the main window hidden before the snapshot, for what lies under it to be drawn
    int snapshotFrameMs = 3000;  // the longest an opened screen source may take for its first picture
    int confirmMs = 1000;        // the "saved" banner
    int zOrderMs = 100;          // the stacking timer
};

// Command ids of the palette's controls.
enum NoteCommand : int {
    kNoteOk = 1,
    kNoteCancel = 2,
    kNoteTouch = 1520,
    kNoteWriting = 1521,
    kNotePen = 1522,
    kNoteEraser = 1523,
    kNoteClear = 1524,
    kNoteSize1 = 1525,
    kNoteSize4 = 1528,
    kNoteColor0 = 1529,
    kNoteColor7 = 1536,
    kNoteSemi = 1537,
    kNoteSave = 1538,
    kNoteEscape = 1539,
    kNoteWhiteboard = 1540,
    kNoteClose = 1628,
};

class CNoteToolDlg : public QWidget {
  public:
    // `host` may be null (no main window to hide or stack against).
    explicit CNoteToolDlg(NoteToolHost* host, NoteToolTimings timings = {});
    ~CNoteToolDlg() override;

    // Where the notes go; the Desktop folder of the running user unless set (tests).
    void SetDesktopFolder(std::function<std::string()> desktop) { desktop_ = std::move(desktop); }

    // Where the writing mode's snapshot comes from; the session's screen source unless set (tests).
    void SetScreenSource(ScreenSourceFactory makeSource) { makeSource_ = std::move(makeSource); }

    // Runs a palette command (a tap on its button).
    void OnCommand(int id);

    // Position-and-show: placed at the right edge the first time (not yet shown), shown afterwards and
    // moved back to the right edge when its bottom-right corner has left the screen.
    void PositionAndShow();
    // When remote control starts: the surface closes without a question, touch mode, palette hidden.
    void Reset();
    // After a change of the pad's display: a shown palette is placed again.
    void OnDisplayChanged();
    // Keeps the palette above the main window (called after the main window raised itself).
    void KeepAboveMainWindow();

    int Mode() const { return mode_; }
    int ToolChoice() const { return tool_; }
    std::uint32_t ColorChoice() const { return color_; }
    int SizeTypeChoice() const { return sizeType_; }
    bool IsPositioned() const { return positioned_; }
    CNoteToolWnd* Surface() const { return surface_; }
    CImageButton* Button(int id) const;
    // The outcome of the last save (tests, the demo log).
    const NoteSaveResult& LastSave() const { return lastSave_; }
    // How often the stacking timer has put the windows in order (tests wait on it).
    long Restacks() const { return restacks_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void CreateControls();
    void Refresh();
    void EnterDrawingMode(int mode);
    void EnterTouchMode();
    // Asks to save unsaved strokes and closes the surface. False when the teacher cancelled (or the
    // save failed): the surface stays.
    bool LeaveDrawingMode();
    void CloseSurface();
    void OnSave();
    // Saves the surface and tells the teacher the outcome; true when the note was written.
    bool SaveAndConfirm();
    QImage TakeSnapshot(const QRect& rect);
    void Restack();
    std::string DesktopFolder() const;

    NoteToolHost* host_;
    NoteToolTimings timings_;
    int mode_ = 0;
    int tool_ = 0;
    std::uint32_t color_ = 0;
    int sizeType_ = 2;
    QPointer<CNoteToolWnd> surface_;
    bool positioned_ = false;
    QTimer* zOrderTimer_ = nullptr;
    long restacks_ = 0;
    QLabel* title_ = nullptr;
    std::map<int, CImageButton*> buttons_;
    std::function<std::string()> desktop_;
    ScreenSourceFactory makeSource_;
    NoteSaveResult lastSave_;
};

}  // namespace orvane
