#include "util/Decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace orvane {
namespace {

constexpr std::optional<std::int64_t> kRefused = std::nullopt;

struct DecimalCase {
    std::u16string text;
    std::int64_t low, high;
    std::optional<std::int64_t> whole;  // kWhole's answer
    std::int64_t leading;               // kLeading's answer
};

// Both rules on the same texts: what a good number is, and how far each rule reads a bad one.
TEST(ParseDecimal, WholeRefusesWhatLeadingReadsAsThePeersDo) {
    const DecimalCase cases[] = {
        {u"0", 0, 100, 0, 0},
        {u"42", 0, 100, 42, 42},
        {u"0012", 0, 100, 12, 12},                       // leading zeros are not octal
        {u"000000000000000000000000007", 0, 100, 7, 7},  // many zeros: no overflow by counting digits
        {u"", 0, 100, kRefused, 0},
        {u"-", -100, 100, kRefused, 0},
        {u"+", 0, 100, kRefused, 0},
        {u"abc", 0, 100, kRefused, 0},
        {u"-5", -100, 100, -5, -5},
        {u"-5", 0, 100, kRefused, 0},  // a minus sign where no negative number is wanted
        {u"-0", 0, 100, kRefused, 0},
        {u"+7", 0, 100, kRefused, 7},  // a plus sign only by the peers' rule
        {u" 12", 0, 100, kRefused, 12},
        {u" \t\r\n12", 0, 100, kRefused, 12},
        {u"\u300012", 0, 100, kRefused, 12},  // ideographic space
        {u"12 ", 0, 100, kRefused, 12},
        {u"12abc", 0, 100, kRefused, 12},
        {u"1e3", 0, 10000, kRefused, 1},
        {u"1,2", 0, 100, kRefused, 1},
        {u"- 5", -100, 100, kRefused, 0},
        {u"--5", -100, 100, kRefused, 0},
        {u"\uFF11\uFF12", 0, 100, kRefused, 0},  // fullwidth digits are not ASCII digits
        {u"\xD800"
         u"5",
         0, 100, kRefused, 0},
        {std::u16string(u"5\0"
                        u"6",
                        3),
         0, 100, kRefused, 5},  // an embedded zero is junk after the digits
        // Range ends, and beyond them.
        {u"100", 0, 100, 100, 100},
        {u"101", 0, 100, kRefused, 100},
        {u"3", 5, 100, kRefused, 5},
        {u"-101", -100, 100, kRefused, -100},
        {u"2147483647", INT_MIN, INT_MAX, INT_MAX, INT_MAX},
        {u"2147483648", INT_MIN, INT_MAX, kRefused, INT_MAX},
        {u"-2147483648", INT_MIN, INT_MAX, INT_MIN, INT_MIN},
        {u"-2147483649", INT_MIN, INT_MAX, kRefused, INT_MIN},
        {u"4294967295", 0, UINT32_MAX, UINT32_MAX, UINT32_MAX},
        {u"4294967296", 0, UINT32_MAX, kRefused, UINT32_MAX},
        // Past 64 bits, however many digits.
        {u"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX},
        {u"9223372036854775808", INT64_MIN, INT64_MAX, kRefused, INT64_MAX},
        {u"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN, INT64_MIN},
        {u"-9223372036854775809", INT64_MIN, INT64_MAX, kRefused, INT64_MIN},
        {u"18446744073709551616", INT64_MIN, INT64_MAX, kRefused, INT64_MAX},
        {u"99999999999999999999999999999999", 0, 65535, kRefused, 65535},
        {u"-99999999999999999999999999999999", INT_MIN, INT_MAX, kRefused, INT_MIN},
        {u"99999999999999999999999x", 0, 65535, kRefused, 65535},
        // No digits in a range without 0: its nearer end.
        {u"x", 1, 65535, kRefused, 1},
        {u"x", -10, -1, kRefused, -1},
    };
    for (const DecimalCase& c : cases) {
        const std::string shown(c.text.begin(), c.text.end());
        EXPECT_EQ(ParseDecimal(c.text, c.low, c.high, DecimalRule::kWhole), c.whole) << shown;
        EXPECT_EQ(ParseDecimal(c.text, c.low, c.high, DecimalRule::kLeading), c.leading) << shown;
        // Byte text reads the same wherever the text is ASCII.
        bool ascii = true;
        for (char16_t ch : c.text)
            ascii = ascii && ch < 0x80;
        if (ascii) {
            const std::string bytes(c.text.begin(), c.text.end());
            EXPECT_EQ(ParseDecimal(bytes, c.low, c.high, DecimalRule::kWhole), c.whole) << shown;
            EXPECT_EQ(ParseDecimal(bytes, c.low, c.high, DecimalRule::kLeading), c.leading) << shown;
        }
    }
}

TEST(ParseDecimal, ByteTextTakesOnlyAsciiWhiteSpace) {
    // 0xA0 is no-break space in Latin-1 but the second byte of a character in CP949 and UTF-8.
    EXPECT_EQ(ParseDecimal(std::string_view("\xA0"
                                            "7"),
                           0, 100, DecimalRule::kLeading),
              0);
    EXPECT_EQ(ParseDecimal(std::u16string_view(u"\u00A07"), 0, 100, DecimalRule::kLeading), 7);
}

}  // namespace
}  // namespace orvane
