#include <gtest/gtest.h>

#include "util/Text.h"
#include "util/TextCompare.h"

namespace orvane {
namespace {

struct SplitCase {
    std::u16string text;
    std::u16string separator;
    std::vector<std::u16string> pieces;
    int result;
};

TEST(SplitText, CountsPiecesPlusOneAndRemovesQuotes) {
    const SplitCase cases[] = {
        {u"a,,b", u",", {u"a", u"", u"b"}, 4},
        {u"a,", u",", {u"a", u""}, 3},
        {u"x", u",", {u"x"}, 2},
        {u"", u",", {}, 0},
        {u"\"quoted\",b", u",", {u"quoted", u"b"}, 3},
        {u"one\r\ntwo\nthree\r\n", u"\n", {u"one", u"two", u"three", u""}, 5},
        {u"one\r\ntwo", u"\r\n", {u"one", u"two"}, 3},
        {u"1,2,3,4,5,6,7,8", u",", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}, 9},
        {u"a::b", u"::", {u"a", u"b"}, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> out{u"stale"};
        EXPECT_EQ(SplitText(c.text, c.separator, out), c.result);
        EXPECT_EQ(out, c.pieces);
    }
}

TEST(Cp949, RoundTripsKoreanAndReplacesUnmappable) {
    const std::u16string korean = u"선생님 teacher01";
    const std::string bytes = WideToAnsi(korean);
    EXPECT_EQ(bytes.substr(0, 2), "\xBC\xB1");  // 선 in CP949
    EXPECT_EQ(AnsiToWide(bytes.c_str()), korean);
    EXPECT_EQ(WideToAnsi(u"a\u0E01b"), "a?b");              // Thai has no CP949 mapping
    EXPECT_EQ(WideToAnsi(std::u16string(1, 0xD800)), "?");  // lone surrogate
    EXPECT_EQ(AnsiToWide(nullptr), u"");
    EXPECT_EQ(AnsiToWide(std::string_view("\xBC", 1)), u"?");  // lead byte cut off
    EXPECT_EQ(AnsiToWide(std::string_view("ab\0cd", 5)), u"ab");
}

TEST(Utf8, ConvertsBothWaysAndReplacesBrokenInput) {
    const std::u16string text = u"한글 \U0001F600 x";
    EXPECT_EQ(Utf8StringToWide(WideToUtf8String(text)), text);
    EXPECT_EQ(WideToUtf8String(u""), "");
    EXPECT_EQ(Utf8ToWide(nullptr), u"");
    EXPECT_EQ(Utf8StringToWide("a\xFF"
                               "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8StringToWide("\xE2\x82"), u"\uFFFD");        // cut off
    EXPECT_EQ(Utf8StringToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(WideToUtf8String(std::u16string(1, 0xDC00)), "\xEF\xBF\xBD");
}

// One helper for every case-insensitive name and every trim: ASCII letters fold, nothing else does;
// each trim removes its own set at both ends only.
TEST(TextCompare, FoldsAsciiOnlyAndTrimsItsOwnSet) {
    EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("Content-Length", "Content-Length "));
    EXPECT_TRUE(EqualsIgnoringAsciiCase(u"AutoStart", u"autostart"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase(u"\u00C4", u"\u00E4"));  // Ä and ä: not ASCII
    EXPECT_FALSE(EqualsIgnoringAsciiCase(u"[", u"{"));            // 0x5B and 0x7B differ by 32 too
    EXPECT_EQ(FindIgnoringAsciiCase(u"attachment; FileName=a.txt", u"filename="), 12u);
    EXPECT_EQ(FindIgnoringAsciiCase(u"file", u"filename="), std::u16string_view::npos);

    EXPECT_EQ(TrimAsciiSpace(" \t value \r\n"), "value");
    EXPECT_EQ(TrimAsciiSpace("\xA0x\xA0"), "\xA0x\xA0");  // a byte of multi-byte text is no space
    EXPECT_EQ(TrimBlanks(u" \tkey = v\t "), u"key = v");
    EXPECT_EQ(TrimBlanks(u"\rv\r"), u"\rv\r");
    EXPECT_EQ(TrimWhiteSpace(u"\u3000\u00A0 teacher01\r\n\u2003"), u"teacher01");
    EXPECT_EQ(TrimWhiteSpace(u" \u3000 "), u"");
}

}  // namespace
}  // namespace orvane
