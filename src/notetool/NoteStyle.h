// The note tool's fixed numbers and the small rules built on them: board modes, tools, the eight pen
// colours, stroke widths, the eraser square, the surface's monitor and the palette's place. Pure
// functions of their arguments (no windows), shared by the palette, the surface and their tests.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

namespace orvane {

// Board modes of the palette, also given to the surface when it is made.
enum NoteBoardMode : int { kBoardTouch = 0, kBoardWriting = 1, kBoardWhiteboard = 2 };
// Tools of the surface.
enum NoteTool : int { kToolPen = 0, kToolEraser = 4 };

// Pen colours as colour references (0x00BBGGRR), in palette order (commands 1529..1536).
inline constexpr std::array<std::uint32_t, 8> kNoteColors = {0x141414, 0x0000E6, 0xE60000, 0xE6E6E6,
                                                             0x00E6E6, 0xCC33E6, 0x00E600, 0xC7B71B};
inline constexpr std::uint32_t kDefaultNoteColor = 0x0000E6;  // 230, red
inline constexpr int kDefaultPenSizeType = 2;

QColor ColorFromRef(std::uint32_t colorRef);
// Palette index of a colour reference; 0 for a colour not in the table.
int NoteColorIndex(std::uint32_t colorRef);

// Width in pixels of a stroke of `tool` at pen size type `sizeType`: pen 2, 5, 8, 11 for size types
// 1..4 and 10 for any other; eraser 32 whatever the size; any other tool 10.
int StrokeWidth(int tool, int sizeType);

// The eraser's square around `p`: 32 × 32 from (p.x − 16, p.y − 16), clipped at 0 on the left and top
// (the clipped amount comes off the width or height). The square restored while dragging (`live`)
// is shifted by (+1, +2) against the one a full repaint restores.
QRect EraserSquare(QPoint p, bool live);

// The rectangle the surface covers: the first monitor whose left edge is 0 (in the order the screens
// are listed); the primary screen's size at (0, 0) when there is none or it is empty.
QRect SurfaceRect(const std::vector<QRect>& monitors, QSize primary);

// Palette geometry in design units (scaled at run time).
inline constexpr int kPaletteWidth = 173;
inline constexpr int kPaletteTouchHeight = 109;
inline constexpr int kPaletteDrawingHeight = 410;
inline constexpr int kPaletteTop = 280;
inline constexpr int kPaletteBand = 34;

// Where the palette belongs on `screen` (the primary screen) in `mode` at `scale`: at the right edge,
// floor(280 × scale) from the top, floor(173 × scale) wide, floor(109 × scale) high in touch mode and
// floor(410 × scale) in a drawing mode.
QRect PaletteHome(const QRect& screen, int mode, double scale);
// The palette's next rectangle when it is shown again: it keeps its place (only its size changes)
// while its bottom-right corner lies on the screen, else it goes home.
QRect PalettePlacement(const QRect& current, const QRect& screen, int mode, double scale);

}  // namespace orvane
