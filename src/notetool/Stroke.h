// CStroke: one press-drag-release on the drawing surface, kept so the surface can be composed again
// stroke by stroke; and the drawing of strokes into a picture. GUI thread (the surface's), or any
// one thread for pictures of its own (the benchmark).
//
// Pen segments are drawn by our own scan conversion straight into the 32-bit picture: a solid line of
// the stroke's width with round ends, without antialiasing, either copied or ANDed with the picture
// (the highlighter). A pixel is covered when its centre lies closer to the segment than half the
// width, so a line w pixels wide covers w rows or columns. The live drag and the full repaint draw
// with the same call, so both give the same pixels; a full repaint of 1 000 strokes stays well within
// one 60 Hz frame (bench/notetool).
#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <vector>

namespace orvane {

struct CStroke {
    int tool = 0;                // 0 pen, 4 eraser
    int width = 0;               // fixed when the stroke begins
    int sizeType = 0;            // pen size type when the stroke began
    int semiTransparent = 0;     // 1: drawn as a highlighter (pen AND picture)
    std::uint32_t color = 0;     // colour reference 0x00BBGGRR
    std::vector<QPoint> points;  // surface coordinates in the order received
};

// One pen segment from `from` to `to` into `picture` (Format_RGB32 or ARGB32), clipped to it.
// `semiTransparent`: each pixel becomes the bitwise AND of itself and the pen colour. `startCap`:
// the round end at `from` is drawn too; the segments after a stroke's first leave it out, because
// the segment before them drew it already (the same pixels, once). Returns the rectangle that
// changed (empty when nothing did).
QRect DrawPenSegment(QImage& picture, QPoint from, QPoint to, int width, std::uint32_t colorRef,
                     bool semiTransparent, bool startCap = true);

// Copies `square` of `background` into the same place of `picture` (both the same size), clipped.
void RestoreSquare(QImage& picture, const QImage& background, const QRect& square);

// Draws `stroke` into `picture`: pen strokes as their segments, eraser strokes as the background
// squares of EraserSquare(p, false). A stroke without points, or a pen stroke of one point, draws
// nothing.
void DrawStroke(QImage& picture, const CStroke& stroke, const QImage& background);

// The surface's full picture: the background with every stroke drawn over it, oldest first, into
// `canvas` (made the background's size and format when it is not).
void ComposeNote(QImage& canvas, const QImage& background, const std::vector<CStroke>& strokes);

}  // namespace orvane
