// The core's texts, UTF-8 in std::string, as the toolkit's strings.
#pragma once

#include <QString>
#include <string_view>

namespace zcod {

// A text of the core or of the design tables (UTF-8) as the toolkit's string.
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace zcod
