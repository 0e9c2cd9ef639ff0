// The file's 8-bit code page: Windows-1252, the ANSI code page of the game's home platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zcod {

// One character at the front of UTF-8 text.
struct Utf8Character {
    std::optional<char32_t> codePoint;  // empty: an ill-formed sequence
    std::size_t length = 1;             // bytes it takes, at least 1
};

// The character at the front of text, UTF-8 and not empty. An ill-formed sequence takes
// its maximal subpart (the lead byte and the continuation bytes that still fit), as Unicode
// recommends, so each broken character counts once.
Utf8Character firstCharacter(std::string_view text);

// The Windows-1252 byte of a code point, or none where the code page has no such character
// (the C1 controls U+0080 to U+009F included).
std::optional<unsigned char> cp1252ByteOf(char32_t codePoint);

// UTF-8 text as Windows-1252 bytes. A character the code page lacks and each ill-formed UTF-8
// sequence become one "?"; the writer refuses such values before it gets here.
std::string utf8ToCp1252(std::string_view utf8);

}  // namespace zcod
