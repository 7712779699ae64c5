// CNoteToolWnd: the drawing surface, a borderless window over the pad's monitor (the first whose left
// edge is 0) on which the teacher writes with a finger, a pen or the mouse. Its background is a
// frozen snapshot of the screen (writing mode) or a white board with a cyan frame (whiteboard mode);
// every press-drag-release becomes a CStroke. The palette (CNoteToolDlg) makes and closes it and sets
// its tool, colour, pen size and highlighter flag.
//
// The window keeps its picture (the canvas) in memory: a drag draws only the new segment (or the
// eraser's square) into the canvas and repaints that piece; an expose copies the canvas back
// unchanged; a full composition of the background and every stroke runs when the picture has to be
// rebuilt (first showing, clear all). What is saved is the canvas, the picture as it is shown.
//
// Input: mouse events, and the mouse events Qt makes from touch and from tablet pens (neither is
// accepted here, so Qt turns both into mouse events). GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "notetool/Stroke.h"

namespace orvane {

class CNoteToolWnd : public QWidget {
  public:
    // A surface over `rect` with `background` (drawn to the rect's size); not shown yet.
    CNoteToolWnd(int boardMode, const QRect& rect, QImage background);
    ~CNoteToolWnd() override;

    // The white board of `size`: white with a cyan (RGB(0,255,255)) frame drawn by a 15-pixel pen
    // along the edge.
    static QImage WhiteBoard(QSize size);

    int BoardMode() const { return boardMode_; }

    // 0 pen or 4 eraser (sets the cursor); other values only change the stored tool.
    void SetTool(int tool);
    int Tool() const { return tool_; }
    // Stores the size type and takes the live width from the tool and size type.
    void SetSizeType(int sizeType);
    int SizeType() const { return sizeType_; }
    int LiveWidth() const { return liveWidth_; }
    void SetColor(std::uint32_t colorRef) { color_ = colorRef; }
    std::uint32_t Color() const { return color_; }
    void SetSemiTransparent(bool on) { semiTransparent_ = on; }
    bool SemiTransparent() const { return semiTransparent_; }

    // Every stroke goes; the background shows again. The modified flag stays as it is.
    void ClearAll();
    // Strokes forgotten, modified flag cleared, window closed and deleted later.
    void Close();

    // 1 once a pen stroke has been started since the surface was made or last saved.
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    const std::vector<CStroke>& Strokes() const { return strokes_; }
    // A stroke is being drawn: pressed, not yet released.
    bool Drawing() const { return drawing_; }
    const QImage& Background() const { return background_; }
    // The picture as shown (what a save writes).
    const QImage& Picture() const { return canvas_; }
    // Composes the canvas again from the background and every stroke (the full repaint).
    void Recompose();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void EraseLive(QPoint p);

    int boardMode_;
    QImage background_;
    QImage canvas_;
    bool composeNeeded_ = true;
    int tool_ = 0;
    std::uint32_t color_ = 0;
    int sizeType_ = 0;
    int liveWidth_ = 30;  // replaced by SetSizeType before the first stroke
    bool drawing_ = false;
    QPoint lastPoint_;
    std::vector<CStroke> strokes_;
    bool modified_ = false;
    bool semiTransparent_ = false;
    bool closing_ = false;
};

}  // namespace orvane
