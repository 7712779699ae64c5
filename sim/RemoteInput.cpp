#include "sim/RemoteInput.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace orvane::sim {
namespace {

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

std::string MessageName(std::uint16_t message) {
    switch (message) {
        case 0x100:
            return "WM_KEYDOWN";
        case 0x101:
            return "WM_KEYUP";
        case 0x200:
            return "WM_MOUSEMOVE";
        case 0x201:
            return "WM_LBUTTONDOWN";
        case 0x202:
            return "WM_LBUTTONUP";
        case 0x203:
            return "WM_LBUTTONDBLCLK";
        case 0x204:
            return "WM_RBUTTONDOWN";
        case 0x205:
            return "WM_RBUTTONUP";
        case 0x206:
            return "WM_RBUTTONDBLCLK";
        case 0x207:
            return "WM_MBUTTONDOWN";
        case 0x208:
            return "WM_MBUTTONUP";
        case 0x209:
            return "WM_MBUTTONDBLCLK";
        case 0x20A:
            return "WM_MOUSEWHEEL";
        default:
            return Hex(message, 4);
    }
}

std::string ButtonFlagsText(std::int32_t flags) {
    static const struct {
        std::uint32_t bit;
        const char* name;
    } kBits[] = {{0x1, "MK_LBUTTON"},
                 {0x2, "MK_RBUTTON"},
                 {0x4, "MK_SHIFT"},
                 {0x8, "MK_CONTROL"},
                 {0x10, "MK_MBUTTON"}};
    std::string text;
    std::uint32_t rest = static_cast<std::uint32_t>(flags);
    for (const auto& b : kBits) {
        if (rest & b.bit) {
            text += (text.empty() ? "" : "|") + std::string(b.name);
            rest &= ~b.bit;
        }
    }
    if (rest)
        text += (text.empty() ? "" : "|") + Hex(rest, 1);
    return text;
}

std::string VirtualKeyName(std::int32_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(vk));
    if (vk >= 0x60 && vk <= 0x69)
        return "Numpad" + std::to_string(vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)
        return "F" + std::to_string(vk - 0x6F);
    switch (vk) {
        case 0x08:
            return "Back";
        case 0x09:
            return "Tab";
        case 0x0D:
            return "Return";
        case 0x10:
            return "Shift";
        case 0x11:
            return "Control";
        case 0x12:
            return "Menu";
        case 0x13:
            return "Pause";
        case 0x14:
            return "Capital";
        case 0x15:
            return "Hangul";
        case 0x19:
            return "Hanja";
        case 0x1B:
            return "Escape";
        case 0x20:
            return "Space";
        case 0x21:
            return "Prior";
        case 0x22:
            return "Next";
        case 0x23:
            return "End";
        case 0x24:
            return "Home";
        case 0x25:
            return "Left";
        case 0x26:
            return "Up";
        case 0x27:
            return "Right";
        case 0x28:
            return "Down";
        case 0x2C:
            return "Snapshot";
        case 0x2D:
            return "Insert";
        case 0x2E:
            return "Delete";
        case 0x5B:
            return "LWin";
        case 0x5C:
            return "RWin";
        case 0xA0:
            return "LShift";
        case 0xA1:
            return "RShift";
        case 0xA2:
            return "LControl";
        case 0xA3:
            return "RControl";
        case 0xA4:
            return "LMenu";
        case 0xA5:
            return "RMenu";
        case 0xBA:
            return "Oem1";
        case 0xBB:
            return "OemPlus";
        case 0xBC:
            return "OemComma";
        case 0xBD:
            return "OemMinus";
        case 0xBE:
            return "OemPeriod";
        case 0xBF:
            return "Oem2";
        case 0xE5:
            return "ProcessKey";
        default:
            return Hex(static_cast<std::uint32_t>(vk), 2);
    }
}

long long ReceiptMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

JsonObject MouseRecordFields(const MouseEventRecord& r) {
    return JsonObject()
        .Int("message", r.message)
        .Str("name", MessageName(r.message))
        .Int("flags", r.flags)
        .Str("mk", ButtonFlagsText(r.flags))
        .Int("x", r.x)
        .Int("y", r.y)
        .Int("delta", r.wheelDelta);
}

JsonObject KeyRecordFields(const KeyEventRecord& r) {
    // The flag word is bits 16 to 31 of the key message's lParam; the system-key path sign-extends
    // it, so only its low 16 bits carry meaning.
    const std::uint32_t word = static_cast<std::uint32_t>(r.flags) & 0xFFFF;
    return JsonObject()
        .Int("message", r.message)
        .Str("name", MessageName(r.message))
        .Int("vk", r.virtualKey)
        .Str("key", VirtualKeyName(r.virtualKey))
        .Int("repeat", r.repeatCount)
        .Int("flags", r.flags)
        .Int("scan", word & 0xFF)
        .Bool("extended", (word & 0x100) != 0)
        .Bool("alt", (word & 0x2000) != 0)
        .Bool("previous", (word & 0x4000) != 0)
        .Bool("transition", (word & 0x8000) != 0);
}

std::u16string KeyTyper::OnKey(const KeyEventRecord& r) {
    const bool down = r.message == kWmKeyDown;
    if (!down && r.message != kWmKeyUp)
        return {};
    switch (r.virtualKey) {
        case 0x10:
        case 0xA0:
        case 0xA1:
            shift_ = down;
            return {};
        case 0x11:
        case 0xA2:
        case 0xA3:
            control_ = down;
            return {};
        case 0x12:
        case 0xA4:
        case 0xA5:
            alt_ = down;
            return {};
        case 0x14:
            if (down)
                capsLock_ = !capsLock_;
            return {};
        default:
            break;
    }
    if (!down || control_ || alt_)
        return {};
    const int vk = r.virtualKey;
    char16_t c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        c = static_cast<char16_t>(shift_ != capsLock_ ? vk : vk + ('a' - 'A'));
    } else if (vk >= '0' && vk <= '9') {
        static const char16_t kShifted[] = u")!@#$%^&*(";
        c = shift_ ? kShifted[vk - '0'] : static_cast<char16_t>(vk);
    } else if (vk >= 0x60 && vk <= 0x69) {
        c = static_cast<char16_t>('0' + vk - 0x60);
    } else {
        switch (vk) {
            case 0x08:
                c = 8;
                break;
            case 0x0D:
                c = 13;
                break;
            case 0x20:
                c = u' ';
                break;
            case 0xBA:
                c = shift_ ? u':' : u';';
                break;
            case 0xBB:
                c = shift_ ? u'+' : u'=';
                break;
            case 0xBC:
                c = shift_ ? u'<' : u',';
                break;
            case 0xBD:
                c = shift_ ? u'_' : u'-';
                break;
            case 0xBE:
                c = shift_ ? u'>' : u'.';
                break;
            case 0xBF:
                c = shift_ ? u'?' : u'/';
                break;
            default:
                return {};
        }
    }
    return std::u16string(static_cast<std::size_t>(std::clamp(r.repeatCount, 1, 64)), c);
}

}  // namespace orvane::sim
