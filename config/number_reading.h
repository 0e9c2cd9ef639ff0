// Numbers read out of texts without the process's locale: the form is checked here and
// std::from_chars converts the C form, so a toolkit's setlocale() changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace zcod {

// Separators of the strict number conversion, taken from the user's regional settings.
struct NumberFormat {
    std::string decimalPoint = ".";
    std::string thousandsSeparator;  // empty: none accepted

    // LC_NUMERIC of the user's environment; the C locale's separators when it cannot be read.
    static NumberFormat fromUserLocale();
};

struct NumberReading {
    // Named as constants are (kPascalCase), unlike the CamelCase enums elsewhere.
    // NOLINTNEXTLINE(readability-identifier-naming)
    enum class Status { kNumber, kNotANumber, kOutOfRange };
    Status status = Status::kNotANumber;
    double value = 0.0;
};

// The number at the start of text. Spaces, tabs and line feeds are skipped wherever they stand,
// the period is the only decimal point, and a text without a number at its start reads 0.
// Never kNotANumber; kOutOfRange only beyond the range of a double.
NumberReading readLeadingNumber(std::string_view text);

// The whole text as one number in the given format; spaces and tabs allowed around it.
NumberReading convertWholeNumber(std::string_view text, const NumberFormat& format);

}  // namespace zcod
