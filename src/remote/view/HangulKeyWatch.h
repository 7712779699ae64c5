// HangulKeyWatch: the pad's Korean/English (Hangul) key, seen on the X connection before the
// pad's input method sees it. The input methods take that key's press for their own mode switch
// (ibus-hangul and fcitx5 both do; neither tells the application), so the press never reaches
// the view as a key event, yet the podium PC must be told of every press ("[RC00015]").
//
// While it exists it watches the key presses of the application's X connection and calls
// `pressed` once for each press of a key whose keysym is Hangul on the watched window (a held
// key's repeats are not presses). When the press does reach the view after all (no input method,
// or one that lets it through), Seen() tells the view not to send it twice. Outside X
// (no xcb platform) it watches nothing, and the view's own key path sends the toggle.
//
// Thread: the GUI thread (Qt runs native event filters there); the watched widget outlives it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <bitset>
#include <functional>

class QWidget;

namespace orvane {

class HangulKeyWatch : public QAbstractNativeEventFilter {
  public:
    HangulKeyWatch(const QWidget& window, std::function<void()> pressed);
    ~HangulKeyWatch() override;
    HangulKeyWatch(const HangulKeyWatch&) = delete;
    HangulKeyWatch& operator=(const HangulKeyWatch&) = delete;

    // The view had a Hangul key event (not an auto-repeat). Qt delivers key events after this
    // watch has seen them, in the same order, and for each press this watch reported the view gets
    // either the press and its release or, when the input method took the press, the release only.
    // True for a press this watch already reported (the view sends nothing).
    bool Seen(bool press);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    bool IsHangul(unsigned keycode);
    bool MappingChanged(const void* message) const;

    const QWidget& window_;
    std::function<void()> onPress_;
    void* connection_ = nullptr;    // xcb_connection_t of the application, null outside X
    int xkbEvent_ = 0;              // the keyboard extension's event code, 0 without it
    std::bitset<256> hangulCodes_;  // key codes with the Hangul keysym, while mappingKnown_
    bool mappingKnown_ = false;
    bool down_ = false;
    int reported_ = 0;  // reported presses the view has had no event of yet
    int pressed_ = 0;   // reported presses the view had the press of, and not yet the release
};

}  // namespace orvane
