#include "remote/view/HangulKeyWatch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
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
    if (connection_ == nullptr)
        return;
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    static constexpr char kXkb[] = "XKEYBOARD";
    if (xcb_query_extension_reply_t* xkb = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof kXkb - 1, kXkb), nullptr)) {
        if (xkb->present)
            xkbEvent_ = xkb->first_event;
        std::free(xkb);
    }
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

// Which key codes carry the Hangul keysym, asked of the X server for the whole key code range at
// the first press after the keyboard mapping changed: tools and keyboard switchers remap key codes
// at run time (xdotool puts Hangul on a spare code for one press), and the server tells every
// client of such a change before any key event that follows it. A press otherwise costs no round
// trip on its way to the view.
bool HangulKeyWatch::IsHangul(unsigned keycode) {
    if (!mappingKnown_) {
        hangulCodes_.reset();
        auto* connection = static_cast<xcb_connection_t*>(connection_);
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(first), count),
            nullptr);
        if (reply == nullptr)
            return false;  // asked again at the next press
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        const int perCode = reply->keysyms_per_keycode;
        for (int code = 0; code < count && perCode > 0; ++code)
            for (int i = 0; i < perCode && i < 2; ++i)  // unshifted and shifted
                if (code * perCode + i < length && syms[code * perCode + i] == kHangulKeysym)
                    hangulCodes_.set(static_cast<std::size_t>(first + code));
        std::free(reply);
        mappingKnown_ = true;
    }
    return keycode < hangulCodes_.size() && hangulCodes_.test(keycode);
}

// The core mapping event, or the keyboard extension's new-keyboard and map events (a client of that
// extension, as Qt is, gets those in place of the core one).
bool HangulKeyWatch::MappingChanged(const void* message) const {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY)
        return true;
    constexpr std::uint8_t kNewKeyboardNotify = 0, kMapNotify = 1;
    const std::uint8_t xkbType = event->pad0;
    return xkbEvent_ != 0 && type == xkbEvent_ && (xkbType == kNewKeyboardNotify || xkbType == kMapNotify);
}

bool HangulKeyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int type = event->response_type & 0x7F;
    if (MappingChanged(message))
        mappingKnown_ = false;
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
