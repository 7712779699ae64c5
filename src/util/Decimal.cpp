#include "util/Decimal.h"

#include <cstdint>

#include "util/TextCompare.h"

namespace orvane {
namespace {

bool IsSpace(char16_t c) {
    return IsWhiteSpace(c);
}
bool IsSpace(char c) {
    return IsAsciiSpace(static_cast<unsigned char>(c));
}

template <typename C>
std::optional<std::int64_t> Scan(std::basic_string_view<C> text, std::int64_t low, std::int64_t high,
                                 DecimalRule rule) {
    const bool whole = rule == DecimalRule::kWhole;
    std::size_t i = 0;
    if (!whole)
        while (i < text.size() && IsSpace(text[i]))
            ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == C('-') || (!whole && text[i] == C('+')))) {
        negative = text[i] == C('-');
        ++i;
        if (whole && negative && low >= 0)
            return std::nullopt;
    }
    // The magnitude stops growing once it is past every 64-bit value; the digits still count (kWhole
    // refuses text after them, kLeading ignores it).
    constexpr std::uint64_t kMax = UINT64_MAX;
    std::uint64_t magnitude = 0;
    bool beyond = false;
    const std::size_t first = i;
    for (; i < text.size() && text[i] >= C('0') && text[i] <= C('9'); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - C('0'));
        if (!beyond && magnitude > (kMax - digit) / 10)
            beyond = true;
        if (!beyond)
            magnitude = magnitude * 10 + digit;
    }
    const bool digits = i > first;
    if (whole && (!digits || i != text.size()))
        return std::nullopt;
    // The 64-bit value, unless it is beyond every 64-bit value (and so beyond the range).
    constexpr std::uint64_t kMagnitudeOfMin = std::uint64_t(1) << 63;
    beyond = beyond || magnitude > (negative ? kMagnitudeOfMin : kMagnitudeOfMin - 1);
    std::int64_t value = 0;
    if (!beyond)
        value = !negative                      ? static_cast<std::int64_t>(magnitude)
                : magnitude == kMagnitudeOfMin ? INT64_MIN
                                               : -static_cast<std::int64_t>(magnitude);
    if (beyond || value < low || value > high) {
        if (whole)
            return std::nullopt;
        value = beyond ? (negative ? low : high) : (value < low ? low : high);
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> ParseDecimal(std::u16string_view text, std::int64_t low, std::int64_t high,
                                         DecimalRule rule) {
    return Scan(text, low, high, rule);
}

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                         DecimalRule rule) {
    return Scan(text, low, high, rule);
}

}  // namespace orvane
