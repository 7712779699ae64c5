#include "notetool/Stroke.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "notetool/NoteStyle.h"

namespace orvane {

void PreparePen(QPainter& painter, int width, std::uint32_t color, bool semiTransparent) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ColorFromRef(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.setCompositionMode(semiTransparent ? QPainter::RasterOp_SourceAndDestination
                                               : QPainter::CompositionMode_Source);
}

void DrawPenSegment(QPainter& painter, QPoint from, QPoint to) {
    painter.drawLine(from, to);
}

void DrawStroke(QPainter& painter, const CStroke& stroke, const QImage& background) {
    if (stroke.points.empty())
        return;
    painter.save();
    if (stroke.tool == kToolEraser) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QPoint& p : stroke.points) {
            const QRect square = EraserSquare(p, false);
            painter.drawImage(square.topLeft(), background, square);
        }
    } else {
        PreparePen(painter, stroke.width, stroke.color, stroke.semiTransparent != 0);
        for (size_t i = 1; i < stroke.points.size(); ++i)
            DrawPenSegment(painter, stroke.points[i - 1], stroke.points[i]);
    }
    painter.restore();
}

void ComposeNote(QImage& canvas, const QImage& background, const std::vector<CStroke>& strokes) {
    if (canvas.size() != background.size() || canvas.format() != background.format())
        canvas = QImage(background.size(), background.format());
    // A plain copy of the rows: the canvas keeps its own buffer from one composition to the next.
    const qsizetype rowBytes = std::min(canvas.bytesPerLine(), background.bytesPerLine());
    for (int y = 0; y < background.height(); ++y)
        std::memcpy(canvas.scanLine(y), background.constScanLine(y), static_cast<size_t>(rowBytes));
    QPainter painter(&canvas);
    for (const CStroke& stroke : strokes)
        DrawStroke(painter, stroke, background);
}

}  // namespace orvane
