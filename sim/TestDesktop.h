// The podium PC's test desktop and its screen frames. One desktop per monitor: a gradient wallpaper
// with icons, a taskbar (input-mode indicator, clock), a notes window with text lines and a text
// box, a class-list window that scrolls, and a small timer window that moves a step every frame.
// Remote input changes it visibly: a left click leaves a ring where it landed (a cross where the
// button came up), typed characters appear in the text box, the wheel scrolls the list, the pointer
// is drawn where the last move put it. Every change repaints only its rectangle and marks the tiles
// it touched, so a frame carries exactly the tiles that changed since the one before.
//
// Frames are encoded as the pad remote decodes them: the JPEG strip of the listed tiles in a tile
// frame block, deflated into a compressed-frame packet.
//
// Thread: the classroom's main thread (one desktop set and one encoder per podium PC connection).
// Text is drawn with Qt's fonts, which need a QGuiApplication; without one the text is left out.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/TileJpeg.h"

namespace orvane::sim {

// What one frame covers: the selected monitor (or the pad's screen size for old teacher versions)
// cut into tiles. width and height are whole multiples of the tile size.
struct FrameGeometry {
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int monitor = 0;  // 0-based; picks the wallpaper's colour

    int tilesPerRow() const { return width / tileWidth; }
    int tileCount() const { return tilesPerRow() * (height / tileHeight); }
    bool operator==(const FrameGeometry&) const = default;
};

// Indices 0 .. tileCount - 1.
std::vector<std::int32_t> AllTiles(const FrameGeometry& geometry);

// Ascending indices of the tiles that `rect` (clipped to the frame) touches.
std::vector<std::int32_t> TilesOf(const FrameGeometry& geometry, const QRect& rect);

// Index of the tile under (x, y); -1 outside the frame.
int TileAt(const FrameGeometry& geometry, int x, int y);

class TestDesktop {
  public:
    // Paints the whole desktop as it looks before frame 1; every tile starts changed.
    explicit TestDesktop(const FrameGeometry& geometry);
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const FrameGeometry& geometry() const { return g_; }
    // BGRA (QImage::Format_RGB32), geometry().width × geometry().height.
    const QImage& picture() const { return picture_; }

    // Places the timer window where frame `frame` (counted from 1) shows it.
    void ShowFrame(int frame);

    // Input, in this monitor's pixels. Points outside the monitor change nothing but the pointer.
    enum class Mark { kLeftDown, kLeftUp, kRightDown };
    void MovePointer(int x, int y);
    void AddMark(int x, int y, Mark mark);
    // A character into the text box: printable ones are added, 8 removes the last, 13 breaks the line.
    void Type(char16_t c);
    // Wheel delta as sent (120 a notch, 60 a pan step): positive scrolls the list up.
    void Scroll(int delta);
    void SetKoreanInput(bool korean);

    const std::u16string& text() const { return text_; }
    int scrollOffset() const { return scroll_; }
    bool koreanInput() const { return korean_; }

    // Where things are, in this monitor's pixels (for tests and the log).
    QRect textBox() const { return textBox_; }
    QRect listArea() const { return listArea_; }
    QRect timerAt(int frame) const;

    // The tiles changed since the last call (ascending); clears the record.
    std::vector<std::int32_t> TakeChangedTiles();
    // Every tile counts as changed (a whole frame follows).
    void MarkAllChanged();
    // These tiles count as changed (indices outside the grid are passed over).
    void MarkChanged(const std::vector<std::int32_t>& tiles);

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

// What encoding one frame took.
struct FrameCost {
    std::size_t jpegBytes = 0;
    std::size_t blockBytes = 0;
    long long encodeMicros = 0;  // strip, JPEG, block and deflate
};

class FrameEncoder {
  public:
    explicit FrameEncoder(int jpegQuality);
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // The JPEG strip of the listed tiles of `picture` (valid until the next call); empty when the
    // encoder fails or the list is empty. Indices must lie inside the geometry.
    std::span<const std::uint8_t> EncodeStrip(const QImage& picture, const FrameGeometry& geometry,
                                              const std::vector<std::int32_t>& tiles);

    // The compressed-frame packet of frame `frame` with the listed tiles; kind 0 when the JPEG
    // encoder fails or the list is empty.
    CPacket Encode(const QImage& picture, const FrameGeometry& geometry, int frame,
                   const std::vector<std::int32_t>& tiles, FrameCost* cost = nullptr);

  private:
    std::unique_ptr<TileJpegEncoder> jpeg_;
    std::vector<std::uint8_t> strip_;
    std::vector<std::uint8_t> block_;
};

}  // namespace orvane::sim
