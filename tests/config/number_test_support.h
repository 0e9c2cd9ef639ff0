// What the max-rate and number-reading tests share: separator pairs and a readable form of
// an input for failure messages.
#pragma once

#include <string>

#include "config/number_reading.h"

namespace zcod::test {

// A test program that cannot build these at start has nothing to test.
// NOLINTBEGIN(cert-err58-cpp)
inline const NumberFormat kCFormat{".", ""};
inline const NumberFormat kGermanFormat{",", "."};
inline const NumberFormat kUsFormat{".", ","};
inline const NumberFormat kNarrowSpaceFormat{",", "\u202f"};  // U+202F, three bytes in UTF-8
// NOLINTEND(cert-err58-cpp)

// Inputs in a readable form for failure messages: escaped, long texts cut short.
inline std::string shown(const std::string& text) {
    std::string shown;
    for (char c : text.substr(0, 40)) {
        if (c == '\0') {
            shown += "\\0";
        } else if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    if (text.size() > 40) shown += "...(" + std::to_string(text.size()) + " chars)";
    return "\"" + shown + "\"";
}

}  // namespace zcod::test
