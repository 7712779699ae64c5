// Decimal numbers in outside text: the first byte picks a range, the rest is the text (as bytes and
// as UTF-16). Whatever arrives, the answer lies in the range; a text the whole-text rule takes is read
// the same by the leading-digits rule; and for plain digit texts the whole-text rule agrees with the
// standard library's reading.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "util/Decimal.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

struct Range {
    std::int64_t low, high;
};
constexpr Range kRanges[] = {
    {0, 65535}, {INT32_MIN, INT32_MAX}, {0, UINT32_MAX}, {INT64_MIN, INT64_MAX}, {1, 1}, {-10, -1}, {5, 100},
};

template <typename Text>
void Check(Text text, Range range) {
    using orvane::DecimalRule;
    const auto whole = orvane::ParseDecimal(text, range.low, range.high, DecimalRule::kWhole);
    const auto leading = orvane::ParseDecimal(text, range.low, range.high, DecimalRule::kLeading);
    Require(leading.has_value());
    Require(*leading >= range.low && *leading <= range.high);
    if (whole) {
        Require(*whole >= range.low && *whole <= range.high);
        Require(*whole == *leading);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Range range = kRanges[data[0] % std::size(kRanges)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Check(bytes, range);
    std::u16string wide;
    for (char c : bytes)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c) == 0xFF ? 0x3000 : c));
    Check(std::u16string_view(wide), range);

    // Plain digits with an optional minus: the standard library's reading decides.
    if (!bytes.empty() &&
        bytes.find_first_not_of("0123456789", bytes[0] == '-' ? 1 : 0) == std::string_view::npos) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
        const bool standard = error == std::errc() && end == bytes.data() + bytes.size() &&
                              value >= range.low && value <= range.high &&
                              !(bytes[0] == '-' && range.low >= 0);
        const auto whole = orvane::ParseDecimal(bytes, range.low, range.high);
        Require(whole.has_value() == standard);
        Require(!standard || *whole == value);
    }
    return 0;
}
