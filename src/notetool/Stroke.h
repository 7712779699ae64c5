// CStroke: one press-drag-release on the drawing surface, kept so the surface can be composed again
// stroke by stroke; and the drawing of strokes into a picture. GUI thread (the surface's), or any
// one thread for pictures of its own (the benchmark).
#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <vector>

class QPainter;

namespace orvane {

struct CStroke {
    int tool = 0;                // 0 pen, 4 eraser
    int width = 0;               // fixed when the stroke begins
    int sizeType = 0;            // pen size type when the stroke began
    int semiTransparent = 0;     // 1: drawn as a highlighter (pen AND picture)
    std::uint32_t color = 0;     // colour reference 0x00BBGGRR
    std::vector<QPoint> points;  // surface coordinates in the order received
};

// Sets up `painter` for the pen segments of `stroke`: a solid pen of the stroke's width and colour,
// round ends, no antialiasing, and either plain copying or the highlighter's bitwise AND of the pen
// colour and the picture (RasterOp_SourceAndDestination).
void PreparePen(QPainter& painter, int width, std::uint32_t color, bool semiTransparent);

// One pen segment from `from` to `to` with a painter prepared by PreparePen. The surface draws the
// live segment and the repaint draws every stroke with this same call, so both give the same pixels.
void DrawPenSegment(QPainter& painter, QPoint from, QPoint to);

// Draws `stroke` into `painter`'s picture: pen strokes as their segments, eraser strokes as the
// background squares of EraserSquare(p, false) copied from `background`. A stroke without points
// draws nothing.
void DrawStroke(QPainter& painter, const CStroke& stroke, const QImage& background);

// The surface's full picture: the background with every stroke drawn over it, oldest first, into
// `canvas` (made the background's size and format when it is not).
void ComposeNote(QImage& canvas, const QImage& background, const std::vector<CStroke>& strokes);

}  // namespace orvane
