/*
 * Converts UTF-8 to single bytes one character at a time: the decoder gives a code point and a
 * length, the mapper finds the byte, and the loop drops that many input bytes. Ill-formed input
 * also consumes at least one byte, so the loop ends. The only shared data is constant, so the
 * decoder and the mapper can also be used alone to check text before converting it.
 */
#include "config/cp1252.h"

#include <algorithm>
#include <array>
#include <optional>

namespace zcod {
namespace {

constexpr char kReplacement = '?';

struct SpecialByte {
    char32_t codePoint;
    unsigned char byte;
};

// The printable characters that Windows-1252 puts at 0x80 to 0x9F. The five unused
// positions (0x81, 0x8D, 0x8F, 0x90, 0x9D) have no character, so nothing maps to them.
constexpr std::array<SpecialByte, 27> kSpecials{{
    {U'\u20AC', 0x80}, {U'\u201A', 0x82}, {U'\u0192', 0x83}, {U'\u201E', 0x84}, {U'\u2026', 0x85},
    {U'\u2020', 0x86}, {U'\u2021', 0x87}, {U'\u02C6', 0x88}, {U'\u2030', 0x89}, {U'\u0160', 0x8A},
    {U'\u2039', 0x8B}, {U'\u0152', 0x8C}, {U'\u017D', 0x8E}, {U'\u2018', 0x91}, {U'\u2019', 0x92},
    {U'\u201C', 0x93}, {U'\u201D', 0x94}, {U'\u2022', 0x95}, {U'\u2013', 0x96}, {U'\u2014', 0x97},
    {U'\u02DC', 0x98}, {U'\u2122', 0x99}, {U'\u0161', 0x9A}, {U'\u203A', 0x9B}, {U'\u0153', 0x9C},
    {U'\u017E', 0x9E}, {U'\u0178', 0x9F},
}};

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

std::optional<unsigned char> cp1252ByteOf(char32_t codePoint) {
    // These code points equal their byte values, so U+00E9 gives 0xE9; U+20AC needs the table and
    // gives 0x80.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<unsigned char>(codePoint);
    }
    const SpecialByte* it =
        std::find_if(kSpecials.begin(), kSpecials.end(),
                     [codePoint](const SpecialByte& s) { return s.codePoint == codePoint; });
    if (it == kSpecials.end()) return std::nullopt;
    return it->byte;
}

Utf8Character firstCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};

    std::size_t need = 0;
    char32_t value = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only begin overlong forms, so they are refused below, like stray
    // continuation bytes and leads above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {std::nullopt, 1};
    }

    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= text.size()) return {std::nullopt, i};
        const auto b = static_cast<unsigned char>(text[i]);
        const bool fits = (i == 1) ? (b >= low && b <= high) : isContinuation(b);
        // The byte that does not fit is not counted, so it starts the next character: E2 82 41
        // gives an ill-formed sequence of length 2, then "A".
        if (!fits) return {std::nullopt, i};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    return {value, i};
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    // Each character yields one byte and takes at least one, so this capacity is enough.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Character d = firstCharacter(utf8);
        const std::optional<unsigned char> byte =
            d.codePoint ? cp1252ByteOf(*d.codePoint) : std::nullopt;
        out.push_back(byte ? static_cast<char>(*byte) : kReplacement);
        utf8.remove_prefix(d.length);
    }
    return out;
}

}  // namespace zcod
