// Case-insensitive comparison and trimming, for names and values that come from files, headers and
// the web service. Case folding is ASCII only (header names, INI keys, switches, schemes): other
// characters compare as they are. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// Which characters a trim removes.
// Blanks: space and tab (names and values in settings files).
constexpr bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t';
}
// ASCII space: blanks, CR, LF, vertical tab and form feed (HTTP header lines).
constexpr bool IsAsciiSpace(char32_t c) {
    return IsBlank(c) || (c >= U'\n' && c <= U'\r');
}
// White space as a Korean web service or a typing teacher may send it: ASCII controls 9-13 and
// blanks, next line, no-break, ideographic and the other Unicode spaces.
constexpr bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace text_detail {

template <typename C>
constexpr C AsciiLower(C c) {
    return c >= C('A') && c <= C('Z') ? static_cast<C>(c - C('A') + C('a')) : c;
}

template <typename C>
constexpr bool Equals(std::basic_string_view<C> a, std::basic_string_view<C> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

template <typename C>
constexpr std::size_t Find(std::basic_string_view<C> text, std::basic_string_view<C> what) {
    if (what.size() > text.size())
        return std::basic_string_view<C>::npos;
    for (std::size_t at = 0; at + what.size() <= text.size(); ++at)
        if (Equals(text.substr(at, what.size()), what))
            return at;
    return std::basic_string_view<C>::npos;
}

template <typename C, typename Is>
constexpr std::basic_string_view<C> Trim(std::basic_string_view<C> s, Is is) {
    while (!s.empty() && is(static_cast<char32_t>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && is(static_cast<char32_t>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Bytes above 0x7F are parts of multi-byte text, never spaces.
constexpr char32_t Unit(char c) {
    return static_cast<unsigned char>(c);
}

}  // namespace text_detail

constexpr char AsciiLower(char c) {
    return text_detail::AsciiLower(c);
}
constexpr char16_t AsciiLower(char16_t c) {
    return text_detail::AsciiLower(c);
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return text_detail::Equals(a, b);
}
constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    return text_detail::Equals(a, b);
}

// Position of the first match of `what` in `text`, ignoring ASCII case; npos when there is none.
constexpr std::size_t FindIgnoringAsciiCase(std::string_view text, std::string_view what) {
    return text_detail::Find(text, what);
}
constexpr std::size_t FindIgnoringAsciiCase(std::u16string_view text, std::u16string_view what) {
    return text_detail::Find(text, what);
}

inline std::u16string ToAsciiLower(std::u16string text) {
    for (char16_t& c : text)
        c = AsciiLower(c);
    return text;
}

constexpr std::string_view TrimAsciiSpace(std::string_view s) {
    return text_detail::Trim(s, [](char32_t c) { return c < 0x80 && IsAsciiSpace(c); });
}
constexpr std::u16string_view TrimBlanks(std::u16string_view s) {
    return text_detail::Trim(s, IsBlank);
}
inline std::u16string TrimWhiteSpace(std::u16string_view s) {
    return std::u16string(text_detail::Trim(s, IsWhiteSpace));
}

}  // namespace orvane
