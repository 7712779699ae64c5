#include "notetool/Stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "notetool/NoteStyle.h"

namespace orvane {
namespace {

// An open interval of x on one row; empty when lo >= hi.
struct Span {
    double lo = 0, hi = 0;
    bool Empty() const { return !(lo < hi); }
    void Join(const Span& other) {
        if (other.Empty())
            return;
        *this = Empty() ? other : Span{std::min(lo, other.lo), std::max(hi, other.hi)};
    }
};

// Where the row through y = yc crosses the open disc of radius r around (px, py).
inline Span DiscSpan(double px, double py, double r2, double yc) {
    const double dy = yc - py;
    const double rest = r2 - dy * dy;
    if (rest <= 0)
        return {};
    const double half = std::sqrt(rest);
    return {px - half, px + half};
}

inline QRgb PenPixel(std::uint32_t colorRef) {
    return qRgb(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}

}  // namespace

QRect DrawPenSegment(QImage& picture, QPoint from, QPoint to, int width, std::uint32_t colorRef,
                     bool semiTransparent, bool startCap) {
    if (width <= 0 || picture.isNull() || picture.depth() != 32)
        return {};
    const double r = width / 2.0;
    const double r2 = r * r;
    // Odd widths centre the line on the pixel row it names, even widths on the edge below it.
    const double shift = (width % 2) ? 0.5 : 0.0;
    const double ax = from.x() + shift, ay = from.y() + shift;
    const double bx = to.x() + shift, by = to.y() + shift;
    const double dx = bx - ax, dy = by - ay;
    const bool point = dx == 0 && dy == 0;
    if (point && !startCap)
        return {};
    // The body { A + t·d + s·n : 0 <= t <= 1, |s| < r } crossed by a row y = yc: along the segment
    // 0 <= (x − ax)·dx + ey·dy <= len2, across it |(x − ax)·dy − ey·dx| < r·len, with ey = yc − ay.
    const double len2 = dx * dx + dy * dy;
    const double rlen = r * std::sqrt(len2);
    const double invDx = dx != 0 ? 1.0 / dx : 0.0;
    const double invDy = dy != 0 ? 1.0 / dy : 0.0;

    const int top = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - r - 0.5)));
    const int bottom =
        std::min(picture.height() - 1, static_cast<int>(std::ceil(std::max(ay, by) + r - 0.5)));
    const QRgb pen = PenPixel(colorRef);
    const QRgb mask = pen | 0xFF000000u;
    const int pictureWidth = picture.width();
    uchar* const bits = picture.bits();  // one detach check for the whole segment
    const qsizetype bytesPerLine = picture.bytesPerLine();
    int changedLeft = pictureWidth, changedRight = -1, changedTop = -1, changedBottom = -1;
    for (int y = top; y <= bottom; ++y) {
        const double yc = y + 0.5;
        Span span;
        if (startCap || point)
            span = DiscSpan(ax, ay, r2, yc);
        if (!point) {
            span.Join(DiscSpan(bx, by, r2, yc));
            const double ey = yc - ay;
            Span body{-1e18, 1e18};
            bool crosses = true;
            if (dx != 0) {
                double a = -ey * dy * invDx, b = (len2 - ey * dy) * invDx;
                if (a > b)
                    std::swap(a, b);
                body = {ax + a, ax + b};
            } else {
                crosses = ey * dy >= 0 && ey * dy <= len2;
            }
            if (dy != 0) {
                double a = (ey * dx - rlen) * invDy, b = (ey * dx + rlen) * invDy;
                if (a > b)
                    std::swap(a, b);
                body = {std::max(body.lo, ax + a), std::min(body.hi, ax + b)};
            } else {
                crosses = crosses && std::abs(ey * dx) < rlen;
            }
            if (crosses)
                span.Join(body);
        }
        if (span.Empty())
            continue;
        // Pixels whose centre x + 0.5 lies inside the open span.
        const int x0 = std::max(0, static_cast<int>(std::floor(span.lo - 0.5)) + 1);
        const int x1 = std::min(pictureWidth - 1, static_cast<int>(std::ceil(span.hi - 0.5)) - 1);
        if (x0 > x1)
            continue;
        auto* row = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
        if (semiTransparent)
            for (int x = x0; x <= x1; ++x)
                row[x] &= mask;
        else
            std::fill(row + x0, row + x1 + 1, pen);
        changedLeft = std::min(changedLeft, x0);
        changedRight = std::max(changedRight, x1);
        if (changedTop < 0)
            changedTop = y;
        changedBottom = y;
    }
    if (changedTop < 0)
        return {};
    return QRect(QPoint(changedLeft, changedTop), QPoint(changedRight, changedBottom));
}

void RestoreSquare(QImage& picture, const QImage& background, const QRect& square) {
    const QRect part = square.intersected(picture.rect()).intersected(background.rect());
    if (part.isEmpty() || picture.depth() != 32 || background.depth() != 32)
        return;
    uchar* const to = picture.bits();
    const uchar* const from = background.constBits();
    const qsizetype toLine = picture.bytesPerLine(), fromLine = background.bytesPerLine();
    for (int y = part.top(); y <= part.bottom(); ++y)
        std::memcpy(to + y * toLine + part.left() * 4, from + y * fromLine + part.left() * 4,
                    static_cast<size_t>(part.width()) * 4);
}

void DrawStroke(QImage& picture, const CStroke& stroke, const QImage& background) {
    if (stroke.points.empty())
        return;
    if (stroke.tool == kToolEraser) {
        for (const QPoint& p : stroke.points)
            RestoreSquare(picture, background, EraserSquare(p, false));
        return;
    }
    for (size_t i = 1; i < stroke.points.size(); ++i)
        DrawPenSegment(picture, stroke.points[i - 1], stroke.points[i], stroke.width, stroke.color,
                       stroke.semiTransparent != 0, i == 1);
}

void ComposeNote(QImage& canvas, const QImage& background, const std::vector<CStroke>& strokes) {
    if (canvas.size() != background.size() || canvas.format() != background.format())
        canvas = QImage(background.size(), background.format());
    // A plain copy of the rows: the canvas keeps its own buffer from one composition to the next.
    const size_t rowBytes = static_cast<size_t>(std::min(canvas.bytesPerLine(), background.bytesPerLine()));
    for (int y = 0; y < background.height(); ++y)
        std::memcpy(canvas.scanLine(y), background.constScanLine(y), rowBytes);
    for (const CStroke& stroke : strokes)
        DrawStroke(canvas, stroke, background);
}

}  // namespace orvane
