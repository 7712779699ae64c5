#include "notetool/NoteToolWnd.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include "notetool/NoteStyle.h"
#include "util/Checks.h"

namespace orvane {
namespace {

constexpr int kFramePen = 15;

// The pen cursor: a small ring, visible over dark and light pictures.
QCursor PenCursor() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QPointF(8, 8), 4, 4);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(QPointF(8, 8), 4, 4);
    return QCursor(pixmap, 8, 8);
}

// The eraser cursor: the 32 × 32 square it restores.
QCursor EraserCursor() {
    QPixmap pixmap(33, 33);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawRect(0, 0, 32, 32);
    return QCursor(pixmap, 16, 16);
}

}  // namespace

CNoteToolWnd::CNoteToolWnd(int boardMode, const QRect& rect, QImage background)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), boardMode_(boardMode) {
    setWindowTitle(QStringLiteral("Orvane Notetool Wnd"));
    setObjectName(QStringLiteral("Orvane Notetool Wnd"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(rect);
    if (background.size() != rect.size() || background.format() != QImage::Format_RGB32) {
        QImage fitted(rect.size(), QImage::Format_RGB32);
        fitted.fill(Qt::black);  // a snapshot smaller than the monitor leaves black, as a new bitmap starts
        QPainter painter(&fitted);
        painter.drawImage(0, 0, background);
        background = std::move(fitted);
    }
    background_ = std::move(background);
    Recompose();
}

CNoteToolWnd::~CNoteToolWnd() = default;

QImage CNoteToolWnd::WhiteBoard(QSize size) {
    QImage board(size, QImage::Format_RGB32);
    board.fill(Qt::white);
    QPainter painter(&board);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 255, 255), kFramePen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return board;
}

void CNoteToolWnd::SetTool(int tool) {
    ORVANE_CHECK_THREAD(this);
    tool_ = tool;
    if (tool == kToolPen)
        setCursor(PenCursor());
    else if (tool == kToolEraser)
        setCursor(EraserCursor());
}

void CNoteToolWnd::SetSizeType(int sizeType) {
    ORVANE_CHECK_THREAD(this);
    sizeType_ = sizeType;
    liveWidth_ = StrokeWidth(tool_, sizeType);
    if (tool_ == kToolEraser)
        setCursor(EraserCursor());
}

void CNoteToolWnd::ClearAll() {
    ORVANE_CHECK_THREAD(this);
    strokes_.clear();
    drawing_ = false;
    composeNeeded_ = true;
    update();
}

void CNoteToolWnd::Close() {
    ORVANE_CHECK_THREAD(this);
    strokes_.clear();
    drawing_ = false;
    modified_ = false;
    unsetCursor();
    closing_ = true;
    close();
    deleteLater();
}

void CNoteToolWnd::Recompose() {
    ORVANE_CHECK_THREAD(this);
    ComposeNote(canvas_, background_, strokes_);
    composeNeeded_ = false;
}

void CNoteToolWnd::paintEvent(QPaintEvent* event) {
    if (composeNeeded_)
        Recompose();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& piece : event->region())
        painter.drawImage(piece.topLeft(), canvas_, piece);
}

void CNoteToolWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    drawing_ = true;
    lastPoint_ = p;
    CStroke stroke;
    stroke.tool = tool_;
    stroke.width = StrokeWidth(tool_, sizeType_);
    stroke.sizeType = sizeType_;
    stroke.semiTransparent = semiTransparent_ ? 1 : 0;
    stroke.color = color_;
    stroke.points.push_back(p);
    strokes_.push_back(std::move(stroke));
    if (tool_ == kToolEraser)
        EraseLive(p);
    else
        modified_ = true;
}

void CNoteToolWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        drawing_ = false;  // the release went elsewhere: the stroke ends here
        return;
    }
    const QPoint p = event->position().toPoint();
    CStroke& stroke = strokes_.back();
    stroke.points.push_back(p);
    if (tool_ == kToolEraser) {
        EraseLive(p);
    } else {
        const QRect changed = DrawPenSegment(canvas_, lastPoint_, p, liveWidth_, color_, semiTransparent_,
                                             stroke.points.size() == 2);
        if (!changed.isEmpty())
            update(changed);
    }
    lastPoint_ = p;
}

void CNoteToolWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        drawing_ = false;
    QWidget::mouseReleaseEvent(event);
}

void CNoteToolWnd::EraseLive(QPoint p) {
    // The live square is the repaint's square shifted by (+1, +2), in source and destination alike.
    const QRect square = EraserSquare(p, true).intersected(canvas_.rect());
    if (square.isEmpty())
        return;
    RestoreSquare(canvas_, background_, square);
    update(square);
}

void CNoteToolWnd::keyPressEvent(QKeyEvent* event) {
    // Alt+F4 must not close the surface.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CNoteToolWnd::closeEvent(QCloseEvent* event) {
    // Only the palette closes the surface (a window manager's close request is refused).
    if (!closing_)
        event->ignore();
}

}  // namespace orvane
