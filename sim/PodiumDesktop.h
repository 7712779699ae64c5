// What stands behind the simulated podium PC's monitors: the pictures its remote-control frames
// carry and the place where the pad's input lands. The moving test desktop (sim/TestDesktop, one per
// monitor, kept by sim/TestDesktops) is the implementation today; a real X desktop (a root-window
// capture with its damage, XTest for input) could stand here without a change to the frame stream
// (sim/PictureStream) or the input receipt (sim/InputReceipt).
//
// Thread: the classroom's main thread, one desktop per podium PC connection. Callers check that an
// input point lies on the monitor before they pass it (the pad's numbers are untrusted); the
// geometry comes from the podium PC's own options and the pad's checked screen size. Nothing here
// owns a connection or sends anything.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/FrameGeometry.h"

namespace orvane::sim {

// One monitor's screen.
class DesktopScreen {
  public:
    virtual const FrameGeometry& geometry() const = 0;
    // BGRA (QImage::Format_RGB32), geometry().width × geometry().height; changes with ShowFrame and
    // input, never in size.
    virtual const QImage& picture() const = 0;

    // Brings the picture to what frame `frame` (counted from 1) shows.
    virtual void ShowFrame(int frame) = 0;
    // Where frame `frame` changes the picture (broken frames name the tiles there).
    virtual QRect busyArea(int frame) const = 0;
    // The tiles changed since the last call (ascending); clears the record.
    virtual std::vector<std::int32_t> TakeChangedTiles() = 0;
    // These tiles count as changed (indices outside the grid are passed over).
    virtual void MarkChanged(const std::vector<std::int32_t>& tiles) = 0;

    // Input, in this monitor's pixels.
    enum class Mark { kLeftDown, kLeftUp, kRightDown };
    virtual void MovePointer(int x, int y) = 0;
    virtual void AddMark(int x, int y, Mark mark) = 0;
    // A character into the focused text: printable ones are added, 8 removes the last, 13 breaks the line.
    virtual void Type(char16_t c) = 0;
    // Wheel delta as sent (120 a notch, 60 a pan step): positive scrolls up.
    virtual void Scroll(int delta) = 0;
    virtual void SetKoreanInput(bool korean) = 0;

    // What the log reports after input: the text typed so far, the list's offset, and where the
    // text box and the list lie (empty rectangles where the desktop cannot tell).
    virtual const std::u16string& text() const = 0;
    virtual int scrollOffset() const = 0;
    virtual QRect textBox() const = 0;
    virtual QRect listArea() const = 0;

  protected:
    ~DesktopScreen() = default;
};

// Every monitor of one connection.
class PodiumDesktop {
  public:
    // The screen of monitor `g.monitor` (0-based) at geometry `g`: made when first asked for and made
    // again when `g` changes (old teacher versions follow the pad's screen). The reference stays
    // valid until the next call with another geometry for that monitor.
    virtual DesktopScreen& Screen(const FrameGeometry& g) = 0;
    // The Hangul key: every screen's input mode, now and for screens made later.
    virtual void SetKoreanInput(bool korean) = 0;
    virtual bool koreanInput() const = 0;

  protected:
    ~PodiumDesktop() = default;
};

}  // namespace orvane::sim
