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

// The keysyms of key codes [first, first + count), or null when the server refuses (a range beyond
// its keyboard's, after the keyboard changed).
xcb_get_keyboard_mapping_reply_t* KeyboardMapping(xcb_connection_t* connection, int first, int count) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(connection,
                                       xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(first),
                                                                static_cast<std::uint8_t>(count)),
                                       &error);
    std::free(error);
    return reply;
}

// Sets in `codes` the key codes of `reply` (starting at `first`) that carry Hangul unshifted or
// shifted, and frees the reply.
void MarkHangul(xcb_get_keyboard_mapping_reply_t* reply, int first, std::bitset<256>& codes) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int at = 0; perCode > 0 && at < length; ++at)
        if (at % perCode < 2 && syms[at] == kHangulKeysym && first + at / perCode < 256)
            codes.set(static_cast<std::size_t>(first + at / perCode));
    std::free(reply);
}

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
// the first press after the keyboard mapping changed (tools and keyboard switchers remap key codes
// at run time; xdotool puts a keysym the keyboard lacks on a spare code for one press). A press
// otherwise costs no round trip on its way to the view. The mapping is the one of the moment the
// press is handled, as before and as the toolkit's own.
bool HangulKeyWatch::IsHangul(unsigned keycode) {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (!mappingKnown_) {
        hangulCodes_.reset();
        const xcb_setup_t* setup = xcb_get_setup(connection);
        if (auto* reply = KeyboardMapping(connection, setup->min_keycode,
                                          setup->max_keycode - setup->min_keycode + 1)) {
            MarkHangul(reply, setup->min_keycode, hangulCodes_);
            mappingKnown_ = true;
        }
    }
    if (mappingKnown_)
        return keycode < hangulCodes_.size() && hangulCodes_.test(keycode);
    // The whole range was refused: this key code alone, asked again at each press.
    std::bitset<256> one;
    if (auto* reply = KeyboardMapping(connection, static_cast<int>(keycode), 1))
        MarkHangul(reply, static_cast<int>(keycode), one);
    return keycode < one.size() && one.test(keycode);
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
