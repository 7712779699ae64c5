// The podium PC's test desktop and its screen frames. One desktop per monitor: a gradient wallpaper
// with icons, a taskbar (input-mode indicator, clock), a notes window with text lines and a text
// box, a class-list window that scrolls, and a small timer window that moves a step every frame.
// Remote input changes it visibly: a left click leaves a ring where it landed (a cross where the
// button came up), typed characters appear in the text box, the wheel scrolls the list, the pointer
// is drawn where the last move put it. Every change repaints only its rectangle and marks the tiles
// it touched, so a frame carries exactly the tiles that changed since the one before.
//
// Thread: the classroom's main thread (one desktop set and one encoder per podium PC connection).
// The test desktop is the podium PC's picture source (sim/PodiumDesktop.h); sim/TestDesktops keeps
// one per monitor.
// Text is drawn with Qt's fonts, which need a QGuiApplication; without one the text is left out.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/PodiumDesktop.h"

namespace orvane::sim {

class TestDesktop final : public DesktopScreen {
  public:
    // Paints the whole desktop as it looks before frame 1; every tile starts changed.
    explicit TestDesktop(const FrameGeometry& geometry);
    ~TestDesktop() = default;
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const FrameGeometry& geometry() const override { return g_; }
    const QImage& picture() const override { return picture_; }

    // Places the timer window where frame `frame` (counted from 1) shows it.
    void ShowFrame(int frame) override;
    // The timer window's place in frame `frame`.
    QRect busyArea(int frame) const override { return timerAt(frame); }

    // Points outside the monitor change nothing but the pointer.
    void MovePointer(int x, int y) override;
    void AddMark(int x, int y, Mark mark) override;
    void Type(char16_t c) override;
    void Scroll(int delta) override;
    void SetKoreanInput(bool korean) override;

    const std::u16string& text() const override { return text_; }
    int scrollOffset() const override { return scroll_; }
    bool koreanInput() const { return korean_; }

    // Where things are, in this monitor's pixels (for tests and the log).
    QRect textBox() const override { return textBox_; }
    QRect listArea() const override { return listArea_; }
    QRect timerAt(int frame) const;

    std::vector<std::int32_t> TakeChangedTiles() override;
    // Every tile counts as changed (a whole frame follows).
    void MarkAllChanged();
    void MarkChanged(const std::vector<std::int32_t>& tiles) override;

    // The longest text the box keeps; older characters fall out at the front.
    static constexpr std::size_t kMaxText = 2000;
    static constexpr std::size_t kMaxMarks = 24;

  private:
    struct MarkAt {
        int x, y;
        Mark kind;
    };
    QRect MarkRect(const MarkAt& m) const;
    QRect PointerRect() const;
    void Repaint(const QRect& rect);
    void PaintBackground();
    void PaintNotes(class QPainter& p) const;
    void PaintList(class QPainter& p) const;
    void PaintTimer(class QPainter& p) const;
    void PaintTaskbarTray(class QPainter& p) const;
    void PaintMarks(class QPainter& p) const;
    void PaintPointer(class QPainter& p) const;
    void PaintWindowFrame(class QPainter& p, const QRect& r, const QString& title, bool active) const;

    FrameGeometry g_;
    bool canDrawText_;
    int font_;  // text pixel size
    QImage background_;
    QImage picture_;
    std::vector<std::uint8_t> changed_;  // one per tile
    QRect notes_, textBox_, list_, listArea_, taskbar_, tray_;
    QSize timerSize_;
    int frame_ = 0;
    QRect timer_;
    std::u16string text_;
    char16_t pendingHigh_ = 0;  // a high surrogate waiting for its partner
    int scroll_ = 0;            // list offset in pixels
    int rowHeight_ = 1;
    int rows_ = 200;
    bool korean_ = false;
    std::deque<MarkAt> marks_;
    bool pointerShown_ = false;
    int pointerX_ = 0, pointerY_ = 0;
};

}  // namespace orvane::sim
