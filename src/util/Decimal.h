// Decimal numbers in text from outside the program: message arguments from the podium PC and the relay,
// the web service's answers, the update list, HTTP headers, files and command lines. Every such
// number in the programs is read here, by one scanner with two rules:
//
// DecimalRule::kWhole — the text is exactly one number, and it must be a good one:
//   - one or more ASCII digits; leading zeros are allowed ("0012" is 12), however many;
//   - a "-" in front only when the range holds negative numbers; never a "+";
//   - no white space anywhere, nothing after the digits (no other digits, no fullwidth digits);
//   - the value within [low, high], judged on the value (never by counting digits), so no overflow.
//   Anything else (empty text, a sign alone, "12 ", "1e3", "12abc", beyond the range) is refused.
//
// DecimalRule::kLeading — the rule the peers' programs read their numbers with ("leading sign,
// leading digits"), so we read what they send as they would:
//   - leading white space is skipped (ASCII 9-13 and space; in UTF-16 text also the Unicode spaces
//     of IsWhiteSpace), then one optional "+" or "-", then the leading ASCII digits;
//   - whatever follows the digits is ignored ("12abc" is 12); text without digits reads as 0;
//   - a value beyond the range is clamped to its nearer end (no overflow, however many digits).
//   Never refused.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

enum class DecimalRule {
    kWhole,
    kLeading,
};

// The number in `text` by `rule`, within [low, high] (low <= high); nullopt when kWhole refuses it.
std::optional<std::int64_t> ParseDecimal(std::u16string_view text, std::int64_t low, std::int64_t high,
                                         DecimalRule rule = DecimalRule::kWhole);
// The same for byte text (ASCII, UTF-8 or CP949); only ASCII white space counts as white space.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                         DecimalRule rule = DecimalRule::kWhole);

}  // namespace orvane
