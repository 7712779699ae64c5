#include "remote/core/KeyForwarder.h"

#include <Qt>
#include <array>

namespace orvane {

namespace {

// Windows virtual keys used by the rules below.
constexpr int kVkSnapshot = 0x2C;
constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
constexpr int kVkF4 = 0x73, kVkF10 = 0x79;
constexpr int kVkHangul = 0x15;

constexpr std::uint16_t kWmKeyDown = 0x100, kWmKeyUp = 0x101;

// Flag-word bits (bits 16 to 31 of lParam, shifted down).
constexpr int kExtendedBit = 1 << 8;
constexpr int kAltContextBit = 1 << 13;
constexpr int kPreviousStateBit = 1 << 14;
constexpr int kTransitionBit = 1 << 15;

// The fixed words of the system-key rules.
constexpr int kF10DownFlags = 0x44, kF10UpFlags = 0xC044;
constexpr int kAltDownFlags = 0x26, kAltUpFlags = 0xC026;

struct QtEntry {
    int qtKey;
    WinKey key;
};

// The main-block key of each Qt key, with the set-1 scan code of its place on a US keyboard.
// Shifted symbols (Shift+1 arrives as Qt::Key_Exclam) map to the key that makes them.
constexpr QtEntry kQtKeys[] = {
    {Qt::Key_Escape, {0x1B, 0x01, false}},
    {Qt::Key_Tab, {0x09, 0x0F, false}},
    {Qt::Key_Backtab, {0x09, 0x0F, false}},
    {Qt::Key_Backspace, {0x08, 0x0E, false}},
    {Qt::Key_Return, {0x0D, 0x1C, false}},
    {Qt::Key_Enter, {0x0D, 0x1C, true}},
    {Qt::Key_Insert, {0x2D, 0x52, true}},
    {Qt::Key_Delete, {0x2E, 0x53, true}},
    {Qt::Key_Pause, {0x13, 0x45, false}},
    {Qt::Key_Print, {kVkSnapshot, 0x37, true}},
    {Qt::Key_SysReq, {kVkSnapshot, 0x37, true}},
    {Qt::Key_Home, {0x24, 0x47, true}},
    {Qt::Key_End, {0x23, 0x4F, true}},
    {Qt::Key_Left, {0x25, 0x4B, true}},
    {Qt::Key_Up, {0x26, 0x48, true}},
    {Qt::Key_Right, {0x27, 0x4D, true}},
    {Qt::Key_Down, {0x28, 0x50, true}},
    {Qt::Key_PageUp, {0x21, 0x49, true}},
    {Qt::Key_PageDown, {0x22, 0x51, true}},
    {Qt::Key_Shift, {kVkShift, 0x2A, false}},
    {Qt::Key_Control, {kVkControl, 0x1D, false}},
    {Qt::Key_Alt, {kVkMenu, 0x38, false}},
    {Qt::Key_AltGr, {kVkMenu, 0x38, true}},
    {Qt::Key_Meta, {0x5B, 0x5B, true}},
    {Qt::Key_Super_L, {0x5B, 0x5B, true}},
    {Qt::Key_Super_R, {0x5C, 0x5C, true}},
    {Qt::Key_Menu, {0x5D, 0x5D, true}},
    {Qt::Key_CapsLock, {0x14, 0x3A, false}},
    {Qt::Key_NumLock, {0x90, 0x45, true}},
    {Qt::Key_ScrollLock, {0x91, 0x46, false}},
    {Qt::Key_Space, {0x20, 0x39, false}},
    {Qt::Key_Hangul, {kVkHangul, 0xF2, false}},
    {Qt::Key_Hangul_Hanja, {0x19, 0xF1, false}},
    // Digits and their shifted symbols.
    {Qt::Key_ParenRight, {'0', 0x0B, false}},
    {Qt::Key_Exclam, {'1', 0x02, false}},
    {Qt::Key_At, {'2', 0x03, false}},
    {Qt::Key_NumberSign, {'3', 0x04, false}},
    {Qt::Key_Dollar, {'4', 0x05, false}},
    {Qt::Key_Percent, {'5', 0x06, false}},
    {Qt::Key_AsciiCircum, {'6', 0x07, false}},
    {Qt::Key_Ampersand, {'7', 0x08, false}},
    {Qt::Key_Asterisk, {'8', 0x09, false}},
    {Qt::Key_ParenLeft, {'9', 0x0A, false}},
    // Punctuation (VK_OEM_*).
    {Qt::Key_Semicolon, {0xBA, 0x27, false}},
    {Qt::Key_Colon, {0xBA, 0x27, false}},
    {Qt::Key_Equal, {0xBB, 0x0D, false}},
    {Qt::Key_Plus, {0xBB, 0x0D, false}},
    {Qt::Key_Comma, {0xBC, 0x33, false}},
    {Qt::Key_Less, {0xBC, 0x33, false}},
    {Qt::Key_Minus, {0xBD, 0x0C, false}},
    {Qt::Key_Underscore, {0xBD, 0x0C, false}},
    {Qt::Key_Period, {0xBE, 0x34, false}},
    {Qt::Key_Greater, {0xBE, 0x34, false}},
    {Qt::Key_Slash, {0xBF, 0x35, false}},
    {Qt::Key_Question, {0xBF, 0x35, false}},
    {Qt::Key_QuoteLeft, {0xC0, 0x29, false}},
    {Qt::Key_AsciiTilde, {0xC0, 0x29, false}},
    {Qt::Key_BracketLeft, {0xDB, 0x1A, false}},
    {Qt::Key_BraceLeft, {0xDB, 0x1A, false}},
    {Qt::Key_Backslash, {0xDC, 0x2B, false}},
    {Qt::Key_Bar, {0xDC, 0x2B, false}},
    {Qt::Key_BracketRight, {0xDD, 0x1B, false}},
    {Qt::Key_BraceRight, {0xDD, 0x1B, false}},
    {Qt::Key_Apostrophe, {0xDE, 0x28, false}},
    {Qt::Key_QuoteDbl, {0xDE, 0x28, false}},
};

// Set-1 scan codes of the letters A to Z and the digits 1 to 9, 0 (US places).
constexpr std::array<int, 26> kLetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Linux input (evdev) codes of the keys whose side or block the Qt key does not tell.
enum Evdev : int {
    kEvLeftShift = 42,
    kEvRightShift = 54,
    kEvLeftCtrl = 29,
    kEvRightCtrl = 97,
    kEvLeftAlt = 56,
    kEvRightAlt = 100,
    kEvKpAsterisk = 55,
    kEvKp7 = 71,
    kEvKpMinus = 74,
    kEvKpPlus = 78,
    kEvKpDot = 83,
    kEvKpEnter = 96,
    kEvKpSlash = 98,
};

WinKey FromQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return {qtKey, kLetterScan[static_cast<std::size_t>(qtKey - Qt::Key_A)], false};
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return {qtKey, 0x02 + (qtKey - Qt::Key_1), false};
    if (qtKey == Qt::Key_0)
        return {'0', 0x0B, false};
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        const int n = qtKey - Qt::Key_F1;  // 0 .. 11
        return {0x70 + n, n < 10 ? 0x3B + n : 0x57 + (n - 10), false};
    }
    for (const auto& entry : kQtKeys)
        if (entry.qtKey == qtKey)
            return entry.key;
    return {};
}

// A key of the numeric keypad (evdev 71..83, Enter, /, *), by what the Qt key says it typed:
// with NumLock on a digit or the decimal point, with it off the navigation key of the same place
// (not extended: these are the keypad's own keys).
bool FromKeypad(int evdev, int qtKey, WinKey& out) {
    switch (evdev) {
        case kEvKpEnter:
            out = {0x0D, 0x1C, true};
            return true;
        case kEvKpSlash:
            out = {0x6F, 0x35, true};
            return true;
        case kEvKpAsterisk:
            out = {0x6A, 0x37, false};
            return true;
        case kEvKpMinus:
            out = {0x6D, 0x4A, false};
            return true;
        case kEvKpPlus:
            out = {0x6B, 0x4E, false};
            return true;
        default:
            break;
    }
    if (evdev < kEvKp7 || evdev > kEvKpDot)
        return false;
    // evdev codes up to 88 are the set-1 scan codes themselves.
    const int scan = evdev;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        out = {0x60 + (qtKey - Qt::Key_0), scan, false};
        return true;
    }
    if (qtKey == Qt::Key_Period || qtKey == Qt::Key_Comma) {
        out = {0x6E, scan, false};
        return true;
    }
    if (qtKey == Qt::Key_Clear) {  // keypad 5 without NumLock
        out = {0x0C, scan, false};
        return true;
    }
    WinKey main = FromQtKey(qtKey);
    if (main.virtualKey == 0)
        return false;
    out = {main.virtualKey, scan, false};
    return true;
}

int FlagWord(const WinKey& key, bool press, bool autoRepeat, bool altContext) {
    int word = key.scanCode & 0xFF;
    if (key.extended)
        word |= kExtendedBit;
    if (altContext)
        word |= kAltContextBit;
    if (!press || autoRepeat)
        word |= kPreviousStateBit;
    if (!press)
        word |= kTransitionBit;
    return word;
}

std::int32_t SignExtended(int word) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
}

}  // namespace

WinKey MapKey(int qtKey, std::uint32_t nativeScanCode) {
    const int evdev =
        nativeScanCode >= 8 && nativeScanCode < 8 + 1024 ? static_cast<int>(nativeScanCode) - 8 : -1;
    WinKey key;
    if (FromKeypad(evdev, qtKey, key))
        return key;
    key = FromQtKey(qtKey);
    switch (key.virtualKey) {
        case kVkShift:
            if (evdev == kEvRightShift)
                key.scanCode = 0x36;
            break;
        case kVkControl:
            key.extended = evdev == kEvRightCtrl;
            break;
        case kVkMenu:
            if (evdev == kEvRightAlt)
                key.extended = true;
            else if (evdev == kEvLeftAlt)
                key.extended = false;
            break;
        default:
            break;
    }
    return key;
}

KeyAction KeyForwarder::OnKey(const PadKeyEvent& event) {
    KeyAction action;
    const WinKey key = MapKey(event.qtKey, event.nativeScanCode);
    const int vk = key.virtualKey;
    if (vk == 0)
        return action;  // no Windows key: the view's default handling
    action.consumed = true;
    // X repeats a held key as release and press pairs; Windows sends only repeated presses.
    if (!event.press && event.autoRepeat)
        return action;

    const bool forwardable = vk >= 1 && vk <= 255;
    // A key-down goes out and the key counts as held until its key-up; `releaseFlags` is the word
    // its key-up carries when the view has to release it.
    auto down = [&](std::int32_t flags, std::int32_t releaseFlags) {
        if (!forwardable)
            return;
        held_.set(static_cast<std::size_t>(vk));
        releaseFlags_[static_cast<std::size_t>(vk)] = releaseFlags;
        action.records.push_back({kWmKeyDown, vk, 1, flags});
    };
    // A key-up goes out only for a held key: the input method may have taken its press.
    auto up = [&](std::int32_t flags) {
        if (!forwardable || !held_.test(static_cast<std::size_t>(vk)))
            return;
        held_.reset(static_cast<std::size_t>(vk));
        action.records.push_back({kWmKeyUp, vk, 1, flags});
    };

    // The Korean/English key switches the podium PC's input method; it is never a key there.
    if (vk == kVkHangul) {
        action.toggleInputMethod = event.press && !event.autoRepeat;
        return action;
    }
    // Print Screen: Windows delivers only its release, as a press and a release together.
    if (vk == kVkSnapshot) {
        if (!event.press) {
            const bool system = event.alt && !event.control;
            const int word = FlagWord(key, false, false, event.alt);
            const std::int32_t flags = system ? SignExtended(word) : word;
            action.records.push_back({kWmKeyDown, vk, 1, flags});
            action.records.push_back({kWmKeyUp, vk, 1, flags});
        }
        return action;
    }
    // F10 and a lone Alt go out with their fixed words.
    if (vk == kVkF10 && !event.shift && !event.control && !event.alt) {
        if (event.press)
            down(kF10DownFlags, kF10UpFlags);
        else
            up(kF10UpFlags);
        return action;
    }
    if (vk == kVkMenu && !event.shift && !event.control) {
        if (event.press)
            down(kAltDownFlags, kAltUpFlags);
        else
            up(kAltUpFlags);
        return action;
    }
    // Alt+F4 never reaches the podium PC (nor closes the view).
    if (vk == kVkF4 && event.alt)
        return action;

    // Keys with Alt held (but not with Ctrl, which makes them ordinary keys again) and F10 are
    // Windows system keys: their flag word is sign-extended from 16 bits.
    const bool altContext = vk == kVkMenu ? event.press : event.alt;
    const bool system = (event.alt && !event.control) || vk == kVkF10 || (vk == kVkMenu && !event.control);
    auto word = [&](bool press) {
        const int w = FlagWord(key, press, press && event.autoRepeat, altContext);
        return system ? SignExtended(w) : std::int32_t{w};
    };
    if (event.press)
        down(word(true), word(false));
    else
        up(word(false));
    return action;
}

std::vector<int> KeyForwarder::OnKeyText(std::u16string_view text) const {
    if (held_.any())
        return {};
    return OnCommit(text);
}

std::vector<int> KeyForwarder::OnCommit(std::u16string_view text) {
    std::vector<int> codes;
    codes.reserve(text.size());
    for (char16_t unit : text)
        codes.push_back(static_cast<int>(unit));
    return codes;
}

std::vector<KeyEventRecord> KeyForwarder::ReleaseAll() {
    std::vector<KeyEventRecord> records;
    for (std::size_t vk = 1; vk < held_.size(); ++vk)
        if (held_.test(vk))
            records.push_back({kWmKeyUp, static_cast<int>(vk), 1, releaseFlags_[vk]});
    held_.reset();
    return records;
}

}  // namespace orvane
