// The pad's keys in Windows terms: the key table, the flag words of ordinary and system keys, the
// fixed words of F10 and Alt, Alt+F4, Print Screen, the Hangul toggle, auto-repeat and the counter
// that decides whether a key's text goes out as characters, key-ups only for keys whose key-down
// went out, and the release of held keys.
#include <gtest/gtest.h>

#include <Qt>
#include <initializer_list>

#include "remote/core/KeyForwarder.h"

namespace orvane {
namespace {

// X key codes (evdev code + 8) of the keys whose side or block matters.
constexpr std::uint32_t X(int evdev) {
    return static_cast<std::uint32_t>(evdev + 8);
}

TEST(KeyForwarder, MapsQtKeysAndPlacesToWindowsKeys) {
    const struct {
        int qtKey;
        std::uint32_t native;
        WinKey expected;
    } cases[] = {
        {Qt::Key_A, X(30), {0x41, 0x1E, false}},
        {Qt::Key_Z, 0, {0x5A, 0x2C, false}},
        {Qt::Key_0, X(11), {0x30, 0x0B, false}},
        {Qt::Key_7, X(8), {0x37, 0x08, false}},
        {Qt::Key_Exclam, X(2), {0x31, 0x02, false}},  // Shift+1
        {Qt::Key_F1, X(59), {0x70, 0x3B, false}},
        {Qt::Key_F10, X(68), {0x79, 0x44, false}},
        {Qt::Key_F12, X(88), {0x7B, 0x58, false}},
        {Qt::Key_Return, X(28), {0x0D, 0x1C, false}},
        {Qt::Key_Enter, X(96), {0x0D, 0x1C, true}},  // keypad Enter
        {Qt::Key_Backspace, X(14), {0x08, 0x0E, false}},
        {Qt::Key_Tab, X(15), {0x09, 0x0F, false}},
        {Qt::Key_Backtab, X(15), {0x09, 0x0F, false}},  // Shift+Tab
        {Qt::Key_Escape, X(1), {0x1B, 0x01, false}},
        {Qt::Key_Space, X(57), {0x20, 0x39, false}},
        {Qt::Key_Left, X(105), {0x25, 0x4B, true}},
        {Qt::Key_Up, X(103), {0x26, 0x48, true}},
        {Qt::Key_Right, X(106), {0x27, 0x4D, true}},
        {Qt::Key_Down, X(108), {0x28, 0x50, true}},
        {Qt::Key_Insert, X(110), {0x2D, 0x52, true}},
        {Qt::Key_Delete, X(111), {0x2E, 0x53, true}},
        {Qt::Key_Home, X(102), {0x24, 0x47, true}},
        {Qt::Key_End, X(107), {0x23, 0x4F, true}},
        {Qt::Key_PageUp, X(104), {0x21, 0x49, true}},
        {Qt::Key_PageDown, X(109), {0x22, 0x51, true}},
        // Keypad: digits with NumLock, the keypad's own navigation keys without it.
        {Qt::Key_7, X(71), {0x67, 0x47, false}},
        {Qt::Key_0, X(82), {0x60, 0x52, false}},
        {Qt::Key_Period, X(83), {0x6E, 0x53, false}},
        {Qt::Key_Home, X(71), {0x24, 0x47, false}},
        {Qt::Key_Delete, X(83), {0x2E, 0x53, false}},
        {Qt::Key_Asterisk, X(55), {0x6A, 0x37, false}},
        {Qt::Key_Plus, X(78), {0x6B, 0x4E, false}},
        {Qt::Key_Minus, X(74), {0x6D, 0x4A, false}},
        {Qt::Key_Slash, X(98), {0x6F, 0x35, true}},
        // Modifiers: VK_SHIFT, VK_CONTROL, VK_MENU as a Windows program receives them.
        {Qt::Key_Shift, X(42), {0x10, 0x2A, false}},
        {Qt::Key_Shift, X(54), {0x10, 0x36, false}},
        {Qt::Key_Control, X(29), {0x11, 0x1D, false}},
        {Qt::Key_Control, X(97), {0x11, 0x1D, true}},
        {Qt::Key_Alt, X(56), {0x12, 0x38, false}},
        {Qt::Key_Alt, X(100), {0x12, 0x38, true}},
        {Qt::Key_AltGr, X(100), {0x12, 0x38, true}},
        {Qt::Key_Super_L, X(125), {0x5B, 0x5B, true}},
        {Qt::Key_Menu, X(127), {0x5D, 0x5D, true}},
        {Qt::Key_CapsLock, X(58), {0x14, 0x3A, false}},
        {Qt::Key_NumLock, X(69), {0x90, 0x45, true}},
        {Qt::Key_Print, X(99), {0x2C, 0x37, true}},
        {Qt::Key_Pause, X(119), {0x13, 0x45, false}},
        {Qt::Key_Semicolon, X(39), {0xBA, 0x27, false}},
        {Qt::Key_Plus, X(13), {0xBB, 0x0D, false}},  // Shift+= in the main block
        {Qt::Key_Comma, X(51), {0xBC, 0x33, false}},
        {Qt::Key_Question, X(53), {0xBF, 0x35, false}},
        {Qt::Key_QuoteLeft, X(41), {0xC0, 0x29, false}},
        {Qt::Key_BracketLeft, X(26), {0xDB, 0x1A, false}},
        {Qt::Key_Bar, X(43), {0xDC, 0x2B, false}},
        {Qt::Key_Apostrophe, X(40), {0xDE, 0x28, false}},
        {Qt::Key_Hangul, X(122), {0x15, 0xF2, false}},
        {Qt::Key_Hangul_Hanja, X(123), {0x19, 0xF1, false}},
        {Qt::Key_VolumeUp, X(115), {}},  // no Windows key here
        {Qt::Key_unknown, 0, {}},
    };
    for (const auto& c : cases) {
        const WinKey key = MapKey(c.qtKey, c.native);
        EXPECT_EQ(key, c.expected) << std::hex << "Qt key 0x" << c.qtKey << " native " << std::dec << c.native
                                   << " gave " << std::hex << key.virtualKey << "/" << key.scanCode << "/"
                                   << key.extended;
    }
}

enum Mods { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

PadKeyEvent Press(int qtKey, std::uint32_t native, int mods = kNone, bool repeat = false) {
    return {qtKey, native, true, repeat, (mods & kShift) != 0, (mods & kCtrl) != 0, (mods & kAlt) != 0};
}
PadKeyEvent Release(int qtKey, std::uint32_t native, int mods = kNone, bool repeat = false) {
    return {qtKey, native, false, repeat, (mods & kShift) != 0, (mods & kCtrl) != 0, (mods & kAlt) != 0};
}

constexpr std::uint16_t kDown = 0x100, kUp = 0x101;

KeyEventRecord Rec(std::uint16_t message, int vk, std::uint32_t flags) {
    return {message, vk, 1, static_cast<std::int32_t>(flags)};
}

std::vector<KeyEventRecord> Forward(KeyForwarder& forwarder, const std::vector<PadKeyEvent>& events) {
    std::vector<KeyEventRecord> records;
    for (const auto& e : events) {
        const KeyAction action = forwarder.OnKey(e);
        records.insert(records.end(), action.records.begin(), action.records.end());
    }
    return records;
}

TEST(KeyForwarder, GivesTheFlagWordsWindowsWould) {
    const struct {
        const char* name;
        const std::vector<PadKeyEvent>& events;
        std::vector<KeyEventRecord> expected;
    } cases[] = {
        {"a letter",
         {Press(Qt::Key_A, X(30)), Release(Qt::Key_A, X(30))},
         {Rec(kDown, 0x41, 0x001E), Rec(kUp, 0x41, 0xC01E)}},
        {"a digit",
         {Press(Qt::Key_5, X(6)), Release(Qt::Key_5, X(6))},
         {Rec(kDown, 0x35, 0x06), Rec(kUp, 0x35, 0xC006)}},
        {"Enter and Backspace",
         {Press(Qt::Key_Return, X(28)), Release(Qt::Key_Return, X(28)), Press(Qt::Key_Backspace, X(14)),
          Release(Qt::Key_Backspace, X(14))},
         {Rec(kDown, 0x0D, 0x1C), Rec(kUp, 0x0D, 0xC01C), Rec(kDown, 0x08, 0x0E), Rec(kUp, 0x08, 0xC00E)}},
        {"an arrow (extended)",
         {Press(Qt::Key_Left, X(105)), Release(Qt::Key_Left, X(105))},
         {Rec(kDown, 0x25, 0x14B), Rec(kUp, 0x25, 0xC14B)}},
        {"Shift+A",
         {Press(Qt::Key_Shift, X(42), kShift), Press(Qt::Key_A, X(30), kShift),
          Release(Qt::Key_A, X(30), kShift), Release(Qt::Key_Shift, X(42))},
         {Rec(kDown, 0x10, 0x2A), Rec(kDown, 0x41, 0x1E), Rec(kUp, 0x41, 0xC01E), Rec(kUp, 0x10, 0xC02A)}},
        {"right Ctrl+C",
         {Press(Qt::Key_Control, X(97), kCtrl), Press(Qt::Key_C, X(46), kCtrl),
          Release(Qt::Key_C, X(46), kCtrl), Release(Qt::Key_Control, X(97))},
         {Rec(kDown, 0x11, 0x11D), Rec(kDown, 0x43, 0x2E), Rec(kUp, 0x43, 0xC02E), Rec(kUp, 0x11, 0xC11D)}},
        {"F5",
         {Press(Qt::Key_F5, X(63)), Release(Qt::Key_F5, X(63))},
         {Rec(kDown, 0x74, 0x3F), Rec(kUp, 0x74, 0xC03F)}},
        {"F10 alone: the fixed words",
         {Press(Qt::Key_F10, X(68)), Release(Qt::Key_F10, X(68))},
         {Rec(kDown, 0x79, 0x44), Rec(kUp, 0x79, 0xC044)}},
        {"Shift+F10: a system key, its release sign-extended",
         {Press(Qt::Key_F10, X(68), kShift), Release(Qt::Key_F10, X(68), kShift)},
         {Rec(kDown, 0x79, 0x44), Rec(kUp, 0x79, 0xFFFFC044)}},
        {"Alt alone: the fixed words, not the scan code 0x38",
         {Press(Qt::Key_Alt, X(56), kAlt), Release(Qt::Key_Alt, X(56))},
         {Rec(kDown, 0x12, 0x26), Rec(kUp, 0x12, 0xC026)}},
        {"Alt+Tab: Tab is a system key with the Alt context bit",
         {Press(Qt::Key_Alt, X(56), kAlt), Press(Qt::Key_Tab, X(15), kAlt), Release(Qt::Key_Tab, X(15), kAlt),
          Release(Qt::Key_Alt, X(56))},
         {Rec(kDown, 0x12, 0x26), Rec(kDown, 0x09, 0x200F), Rec(kUp, 0x09, 0xFFFFE00F),
          Rec(kUp, 0x12, 0xC026)}},
        {"Alt+F4 never reaches the podium PC",
         {Press(Qt::Key_Alt, X(56), kAlt), Press(Qt::Key_F4, X(62), kAlt), Release(Qt::Key_F4, X(62), kAlt),
          Release(Qt::Key_Alt, X(56))},
         {Rec(kDown, 0x12, 0x26), Rec(kUp, 0x12, 0xC026)}},
        {"Ctrl+Alt+Delete: ordinary keys, zero-extended",
         {Press(Qt::Key_Control, X(29), kCtrl), Press(Qt::Key_Alt, X(56), kCtrl | kAlt),
          Press(Qt::Key_Delete, X(111), kCtrl | kAlt), Release(Qt::Key_Delete, X(111), kCtrl | kAlt)},
         {Rec(kDown, 0x11, 0x1D), Rec(kDown, 0x12, 0x2038), Rec(kDown, 0x2E, 0x2153),
          Rec(kUp, 0x2E, 0xE153)}},
        {"Print Screen: nothing on the press, a press and a release on the release",
         {Press(Qt::Key_Print, X(99)), Release(Qt::Key_Print, X(99))},
         {Rec(kDown, 0x2C, 0xC137), Rec(kUp, 0x2C, 0xC137)}},
        {"auto-repeat: repeated presses with the previous-state bit, X's repeat releases dropped",
         {Press(Qt::Key_B, X(48)), Release(Qt::Key_B, X(48), kNone, true),
          Press(Qt::Key_B, X(48), kNone, true), Release(Qt::Key_B, X(48), kNone, true),
          Press(Qt::Key_B, X(48), kNone, true), Release(Qt::Key_B, X(48))},
         {Rec(kDown, 0x42, 0x30), Rec(kDown, 0x42, 0x4030), Rec(kDown, 0x42, 0x4030),
          Rec(kUp, 0x42, 0xC030)}},
        {"Hanja is an ordinary key",
         {Press(Qt::Key_Hangul_Hanja, X(123)), Release(Qt::Key_Hangul_Hanja, X(123))},
         {Rec(kDown, 0x19, 0xF1), Rec(kUp, 0x19, 0xC0F1)}},
        {"Hangul is no key there", {Press(Qt::Key_Hangul, X(122)), Release(Qt::Key_Hangul, X(122))}, {}},
        {"a key Windows does not have",
         {Press(Qt::Key_VolumeUp, X(115)), Release(Qt::Key_VolumeUp, X(115))},
         {}},
    };
    for (const auto& c : cases) {
        KeyForwarder forwarder;
        EXPECT_EQ(Forward(forwarder, c.events), c.expected) << c.name;
    }
}

TEST(KeyForwarder, TogglesTheInputMethodAndConsumesWhatItForwards) {
    KeyForwarder forwarder;
    KeyAction hangul = forwarder.OnKey(Press(Qt::Key_Hangul, X(122)));
    EXPECT_TRUE(hangul.toggleInputMethod);
    EXPECT_TRUE(hangul.consumed);
    EXPECT_FALSE(forwarder.OnKey(Release(Qt::Key_Hangul, X(122))).toggleInputMethod);
    EXPECT_EQ(forwarder.keysDown(), 0);

    EXPECT_TRUE(forwarder.OnKey(Press(Qt::Key_Tab, X(15))).consumed);  // Tab goes to the podium PC, not focus
    EXPECT_TRUE(forwarder.OnKey(Press(Qt::Key_F4, X(62), kAlt)).consumed);
    EXPECT_FALSE(forwarder.OnKey(Press(Qt::Key_VolumeUp, X(115))).consumed);
}

TEST(KeyForwarder, SendsKeyTextOnlyWhileNoForwardedKeyIsHeldButCommittedTextAlways) {
    KeyForwarder forwarder;
    EXPECT_EQ(forwarder.OnKeyText(u"가\U0001F600"), (std::vector<int>{0xAC00, 0xD83D, 0xDE00}));

    forwarder.OnKey(Press(Qt::Key_Shift, X(42), kShift));
    forwarder.OnKey(Press(Qt::Key_A, X(30), kShift));
    forwarder.OnKey(Press(Qt::Key_A, X(30), kShift, true));  // repeats do not count twice
    EXPECT_EQ(forwarder.keysDown(), 2);
    EXPECT_TRUE(forwarder.OnKeyText(u"A").empty());
    // A syllable the input method finished while Shift is held (Shift+Q after 아) is not lost.
    EXPECT_EQ(KeyForwarder::OnCommit(u"아"), std::vector<int>{0xC544});
    forwarder.OnKey(Release(Qt::Key_A, X(30), kShift));
    EXPECT_TRUE(forwarder.OnKeyText(u"A").empty());
    forwarder.OnKey(Release(Qt::Key_Shift, X(42)));
    EXPECT_EQ(forwarder.OnKeyText(u"A"), std::vector<int>{'A'});

    // Releases of keys pressed before the view had the focus do not go below 0.
    forwarder.OnKey(Release(Qt::Key_C, X(46)));
    EXPECT_EQ(forwarder.keysDown(), 0);
    // Print Screen, Hangul and Alt+F4 leave the counter as it is; F10 and Alt count.
    forwarder.OnKey(Press(Qt::Key_Control, X(29), kCtrl));
    for (const auto& e :
         {Press(Qt::Key_Print, X(99)), Release(Qt::Key_Print, X(99)), Press(Qt::Key_Hangul, X(122)),
          Press(Qt::Key_F4, X(62), kAlt), Release(Qt::Key_F4, X(62), kAlt)})
        forwarder.OnKey(e);
    EXPECT_EQ(forwarder.keysDown(), 1);
    forwarder.OnKey(Press(Qt::Key_F10, X(68)));
    forwarder.OnKey(Press(Qt::Key_Alt, X(56), kAlt));
    EXPECT_EQ(forwarder.keysDown(), 3);
}

// The input method takes presses (a jamo in Hangul mode) but lets their releases through: those
// releases must not reach the podium PC, whose key-down never went out.
TEST(KeyForwarder, SendsAKeyUpOnlyForAKeyWhoseKeyDownWentOut) {
    KeyForwarder forwarder;
    const std::vector<PadKeyEvent> typed = {
        Release(Qt::Key_D, X(32)),            // d taken by the input method
        Press(Qt::Key_Shift, X(42), kShift),  // Shift goes through
        Release(Qt::Key_Q, X(16), kShift),    // Shift+Q taken (the syllable 아 committed)
        Release(Qt::Key_Shift, X(42)),        //
        Release(Qt::Key_Shift, X(42)),        // a second release of the same key
        Press(Qt::Key_Space, X(57)),          // space after the commit goes through
        Release(Qt::Key_Space, X(57)),        //
        Release(Qt::Key_Alt, X(56)),         Release(Qt::Key_F10, X(68)),  // fixed-word keys never pressed
    };
    EXPECT_EQ(Forward(forwarder, typed),
              (std::vector<KeyEventRecord>{Rec(kDown, 0x10, 0x2A), Rec(kUp, 0x10, 0xC02A),
                                           Rec(kDown, 0x20, 0x39), Rec(kUp, 0x20, 0xC039)}));
    EXPECT_EQ(forwarder.keysDown(), 0);
}

TEST(KeyForwarder, ReleasesEveryHeldKeyOnceWithTheWordItsOwnReleaseWouldCarry) {
    KeyForwarder forwarder;
    Forward(forwarder, {Press(Qt::Key_Alt, X(56), kAlt), Press(Qt::Key_Control, X(97), kCtrl),
                        Press(Qt::Key_A, X(30), kCtrl), Press(Qt::Key_B, X(48), kNone, true),
                        Press(Qt::Key_F10, X(68))});
    EXPECT_EQ(forwarder.keysDown(), 5);
    EXPECT_EQ(
        forwarder.ReleaseAll(),
        (std::vector<KeyEventRecord>{Rec(kUp, 0x11, 0xC11D), Rec(kUp, 0x12, 0xC026), Rec(kUp, 0x41, 0xC01E),
                                     Rec(kUp, 0x42, 0xC030), Rec(kUp, 0x79, 0xC044)}));
    EXPECT_EQ(forwarder.keysDown(), 0);
    EXPECT_TRUE(forwarder.ReleaseAll().empty());
    // Their own releases after that send nothing more; the counter lets characters through again.
    EXPECT_TRUE(Forward(forwarder, {Release(Qt::Key_A, X(30)), Release(Qt::Key_Alt, X(56))}).empty());
    EXPECT_EQ(forwarder.OnKeyText(u"x"), std::vector<int>{'x'});
}

}  // namespace
}  // namespace orvane
