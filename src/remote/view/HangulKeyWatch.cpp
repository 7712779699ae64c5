#include "remote/view/HangulKeyWatch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

namespace orvane {

namespace {

constexpr xcb_keysym_t kHangulKeysym = 0xFF31;

}  // namespace

HangulKeyWatch::HangulKeyWatch(const QWidget& window, std::function<void()> pressed)
    : window_(window), onPress_(std::move(pressed)) {
    if (auto* x11 =
            qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection_ = x11->connection();
    if (connection_ != nullptr)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

HangulKeyWatch::~HangulKeyWatch() {
    if (connection_ != nullptr && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool HangulKeyWatch::Seen(bool press) {
    if (press) {
        if (reported_ == 0)
            return false;
        --reported_;
        ++pressed_;
        return true;
    }
    if (pressed_ > 0)
        --pressed_;
    else if (reported_ > 0)
        --reported_;  // the input method took the press
    return false;
}

// The keyboard mapping is asked for at each press on the watched window: tools and keyboard
// switchers remap key codes at run time (xdotool puts Hangul on a spare code), and a press is rare
// enough for one round trip.
bool HangulKeyWatch::IsHangul(unsigned keycode) const {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const xcb_get_keyboard_mapping_cookie_t cookie =
        xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(keycode), 1);
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int count = xcb_get_keyboard_mapping_keysyms_length(reply);
    bool hangul = false;
    for (int i = 0; i < count && i < 2; ++i)  // unshifted and shifted
        hangul |= syms[i] == kHangulKeysym;
    std::free(reply);
    return hangul;
}

bool HangulKeyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const WId window = window_.internalWinId();
    if (window == 0 || key->event != window)
        return false;
    if (type == XCB_KEY_RELEASE) {
        if (down_ && IsHangul(key->detail))
            down_ = false;
    } else if (!down_ && IsHangul(key->detail)) {
        down_ = true;
        ++reported_;
        onPress_();
    }
    return false;  // the input method and the view still see the key
}

}  // namespace orvane
