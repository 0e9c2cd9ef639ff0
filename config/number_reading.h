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
    // Digits per group, rightmost group first, the last size repeating (as in
    // localeconv()->grouping); 0 or CHAR_MAX ends the grouping. Threes unless told otherwise.
    std::string grouping = "\3";

    // LC_NUMERIC of the user's environment, its separators converted from the locale's
    // character set to UTF-8; the C locale's separators when it cannot be read.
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

// The whole text as one number in the given format; blanks allowed around it (spaces, tabs,
// U+00A0 and U+202F). The digits are ASCII, Arabic-Indic (U+0660-0669) or Persian
// (U+06F0-06F9), one set per number, in every locale. Thousands separators count only between
// the format's digit groups left of the decimal point, each of them or none; where the
// separator is a space, any of the usual spaces does, and where it is U+2019 the ASCII
// apostrophe.
NumberReading convertWholeNumber(std::string_view text, const NumberFormat& format);

// plainNumber ("1540000.00": digits, at most one period) as the format writes it, grouped.
std::string formatNumber(std::string_view plainNumber, const NumberFormat& format);

}  // namespace zcod
