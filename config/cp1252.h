// The file's 8-bit code page: Windows-1252, the ANSI code page of the game's home platform.
#pragma once

#include <string>
#include <string_view>

namespace zcod {

// UTF-8 text as Windows-1252 bytes. A character the code page lacks, the C1 controls
// U+0080 to U+009F included, and each ill-formed UTF-8 sequence become one "?".
std::string utf8ToCp1252(std::string_view utf8);

}  // namespace zcod
