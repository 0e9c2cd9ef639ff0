#include "config/number_reading.h"

#include <langinfo.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale() is POSIX's

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace zcod {
namespace {

using Status = NumberReading::Status;

constexpr std::string_view kExponentAndDigits = "0123456789eE+-";
// Beyond any exponent a double can use, and far from overflowing a long long.
constexpr long long kExponentCap = 1'000'000'000'000'000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The exponent after the mantissa (0 without one), saturated at kExponentCap.
long long exponentOf(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    if (e == std::string_view::npos) return 0;
    std::string_view digits = number.substr(e + 1);
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+') digits.remove_prefix(1);
    long long exponent = kExponentCap;  // kept when the digits overflow a long long
    std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    exponent = std::min(exponent, kExponentCap);
    return negative ? -exponent : exponent;
}

// For a number from_chars found out of range: whether it is too large rather than too small,
// from the place of its first nonzero digit (there is one, or it would have read 0).
bool tooLarge(std::string_view number) {
    const std::string_view mantissa = number.substr(0, number.find_first_of("eE"));
    const auto point = static_cast<long long>(std::min(mantissa.find('.'), mantissa.size()));
    const auto first = static_cast<long long>(mantissa.find_first_not_of("0."));
    const long long order = first < point ? point - first - 1 : point - first;
    return order + exponentOf(number) >= 0;
}

// The unsigned C-form number at the start of text, which with whole must be all of it;
// kNotANumber when there is none.
NumberReading readUnsigned(std::string_view text, bool negative, bool whole) {
    // from_chars would also take "inf", "nan" and a sign.
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return {};
    const char* const last = text.data() + text.size();
    double magnitude = 0.0;
    const auto [stop, error] = std::from_chars(text.data(), last, magnitude);
    if (error == std::errc::invalid_argument || (whole && stop != last)) return {};
    if (error == std::errc::result_out_of_range) {
        if (tooLarge(text.substr(0, static_cast<std::size_t>(stop - text.data())))) {
            return {Status::kOutOfRange, 0.0};
        }
        magnitude = 0.0;
    }
    return {Status::kNumber, negative ? -magnitude : magnitude};
}

// Takes one "+" or "-" off the front; true for "-".
bool takeSign(std::string_view& text) {
    if (text.empty() || (text.front() != '-' && text.front() != '+')) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The spaces people type for a space separator: U+0020, U+00A0 and U+202F in UTF-8.
constexpr std::array<std::string_view, 3> kSpaceSeparators{" ", "\u00a0", "\u202f"};
// A group size this large (CHAR_MAX in localeconv()'s terms) means no further grouping.
constexpr unsigned char kNoFurtherGrouping = 127;

// The separators that count as the format's, its own first; none when there is none or it is
// also the decimal point, since the two could not be told apart.
std::vector<std::string_view> separatorsOf(const NumberFormat& format) {
    const std::string_view own = format.thousandsSeparator;
    if (own.empty() || own == format.decimalPoint) return {};
    std::vector<std::string_view> separators{own};
    if (std::find(kSpaceSeparators.begin(), kSpaceSeparators.end(), own) ==
        kSpaceSeparators.end()) {
        return separators;
    }
    std::copy_if(kSpaceSeparators.begin(), kSpaceSeparators.end(), std::back_inserter(separators),
                 [own](std::string_view space) { return space != own; });
    return separators;
}

// The length of the separator text starts with, 0 for none.
std::size_t separatorAt(std::string_view text, const std::vector<std::string_view>& separators) {
    for (const std::string_view separator : separators) {
        if (text.starts_with(separator)) return separator.size();
    }
    return 0;
}

// Where separators stand in a whole part of count digits, as digits before each, ascending.
std::vector<std::size_t> separatorPlaces(std::size_t count, std::string_view grouping) {
    std::vector<std::size_t> places;
    std::size_t fromRight = 0;
    unsigned char size = 0;
    for (std::size_t i = 0;; ++i) {
        if (i < grouping.size()) size = static_cast<unsigned char>(grouping[i]);
        if (size == 0 || size >= kNoFurtherGrouping) break;
        fromRight += size;
        if (fromRight >= count) break;
        places.push_back(count - fromRight);
    }
    std::reverse(places.begin(), places.end());
    return places;
}

struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

}  // namespace

NumberReading readLeadingNumber(std::string_view text) {
    std::string compact;
    std::remove_copy_if(text.begin(), text.end(), std::back_inserter(compact),
                        [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    std::string_view rest = compact;
    const bool negative = takeSign(rest);
    const NumberReading reading = readUnsigned(rest, negative, false);
    return reading.status == Status::kNotANumber ? NumberReading{Status::kNumber, 0.0} : reading;
}

NumberReading convertWholeNumber(std::string_view text, const NumberFormat& format) {
    const std::string_view decimalPoint = format.decimalPoint;
    const std::vector<std::string_view> separators = separatorsOf(format);
    std::string_view rest = trimBlanks(text);
    const bool negative = takeSign(rest);
    std::string number;  // the C form: digits without separators, "." for the decimal point
    std::vector<std::size_t> places;  // digits before each separator
    while (!rest.empty() && isDigit(rest.front())) {
        number += rest.front();
        rest.remove_prefix(1);
        // A separator counts only between two digits.
        const std::size_t length = separatorAt(rest, separators);
        if (length != 0 && rest.size() > length && isDigit(rest[length])) {
            places.push_back(number.size());
            rest.remove_prefix(length);
        }
    }
    if (!places.empty() && places != separatorPlaces(number.size(), format.grouping)) return {};
    if (!decimalPoint.empty() && rest.starts_with(decimalPoint)) {
        number += '.';
        rest.remove_prefix(decimalPoint.size());
    }
    // Only fraction digits and an exponent may follow, and from_chars must take all of them.
    if (rest.find_first_not_of(kExponentAndDigits) != std::string_view::npos) return {};
    number += rest;
    return readUnsigned(number, negative, true);
}

std::string formatNumber(std::string_view plainNumber, const NumberFormat& format) {
    const std::size_t point = std::min(plainNumber.find('.'), plainNumber.size());
    const std::vector<std::string_view> separators = separatorsOf(format);
    const std::vector<std::size_t> places =
        separators.empty() ? std::vector<std::size_t>() : separatorPlaces(point, format.grouping);
    std::string written;
    auto place = places.begin();
    for (std::size_t i = 0; i < point; ++i) {
        if (place != places.end() && *place == i) {
            written += separators.front();
            ++place;
        }
        written += plainNumber[i];
    }
    if (point < plainNumber.size()) {
        written += format.decimalPoint;
        written += plainNumber.substr(point + 1);
    }
    return written;
}

NumberFormat NumberFormat::fromUserLocale() {
    // A locale object of its own: the process's global locale stays as it is.
    const LocaleHandle numeric(newlocale(LC_NUMERIC_MASK, "", locale_t{}));
    NumberFormat format;
    if (!numeric) return format;
    const char* decimalPoint = nl_langinfo_l(RADIXCHAR, numeric.get());
    if (*decimalPoint != '\0') format.decimalPoint = decimalPoint;
    format.thousandsSeparator = nl_langinfo_l(THOUSEP, numeric.get());
    format.grouping = nl_langinfo_l(GROUPING, numeric.get());
    return format;
}

}  // namespace zcod
