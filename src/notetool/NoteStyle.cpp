#include "notetool/NoteStyle.h"

#include <cmath>

namespace orvane {
namespace {

// floor(base × scale), with a product meant to be whole (5 × 1.4) nudged up by far less than a pixel.
int ScaleBy(int base, double scale) {
    return static_cast<int>(std::floor(base * scale + 1e-6));
}

constexpr int kEraserSide = 32;
constexpr int kEraserHalf = 16;

}  // namespace

QColor ColorFromRef(std::uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

int NoteColorIndex(std::uint32_t colorRef) {
    for (size_t i = 0; i < kNoteColors.size(); ++i)
        if (kNoteColors[i] == colorRef)
            return static_cast<int>(i);
    return 0;
}

int StrokeWidth(int tool, int sizeType) {
    if (tool == kToolEraser)
        return kEraserSide;
    if (tool != kToolPen)
        return 10;
    switch (sizeType) {
        case 1:
            return 2;
        case 2:
            return 5;
        case 3:
            return 8;
        case 4:
            return 11;
        default:
            return 10;
    }
}

QRect EraserSquare(QPoint p, bool live) {
    int x = p.x() - kEraserHalf;
    int y = p.y() - kEraserHalf;
    int width = kEraserSide;
    int height = kEraserSide;
    if (x < 0) {
        width = kEraserHalf + p.x();
        x = 0;
    }
    if (y < 0) {
        height = kEraserHalf + p.y();
        y = 0;
    }
    QRect square(x, y, std::max(width, 0), std::max(height, 0));
    return live ? square.translated(1, 2) : square;
}

QRect SurfaceRect(const std::vector<QRect>& monitors, QSize primary) {
    for (const QRect& monitor : monitors) {
        if (monitor.left() != 0)
            continue;
        if (monitor.isEmpty())
            break;
        return monitor;
    }
    return QRect(QPoint(0, 0), primary);
}

QRect PaletteHome(const QRect& screen, int mode, double scale) {
    const int width = ScaleBy(kPaletteWidth, scale);
    const int height = ScaleBy(mode == kBoardTouch ? kPaletteTouchHeight : kPaletteDrawingHeight, scale);
    return QRect(screen.left() + screen.width() - width, screen.top() + ScaleBy(kPaletteTop, scale), width,
                 height);
}

QRect PalettePlacement(const QRect& current, const QRect& screen, int mode, double scale) {
    const QRect home = PaletteHome(screen, mode, scale);
    if (screen.contains(current.bottomRight()))
        return QRect(current.topLeft(), home.size());
    return home;
}

}  // namespace orvane
