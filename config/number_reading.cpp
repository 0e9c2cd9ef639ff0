#include "config/number_reading.h"

#include <langinfo.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale() is POSIX's

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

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
    // A separator that is also the decimal point cannot be told apart from it.
    const std::string_view thousands = format.thousandsSeparator == format.decimalPoint
                                           ? std::string_view()
                                           : std::string_view(format.thousandsSeparator);
    std::string_view rest = trimBlanks(text);
    const bool negative = takeSign(rest);
    std::string number;  // the C form: digits without separators, "." for the decimal point
    while (!rest.empty() && isDigit(rest.front())) {
        number += rest.front();
        rest.remove_prefix(1);
        // A separator counts only between two digits.
        if (!thousands.empty() && rest.size() > thousands.size() && rest.starts_with(thousands) &&
            isDigit(rest[thousands.size()])) {
            rest.remove_prefix(thousands.size());
        }
    }
    if (!decimalPoint.empty() && rest.starts_with(decimalPoint)) {
        number += '.';
        rest.remove_prefix(decimalPoint.size());
    }
    // Only fraction digits and an exponent may follow, and from_chars must take all of them.
    if (rest.find_first_not_of(kExponentAndDigits) != std::string_view::npos) return {};
    number += rest;
    return readUnsigned(number, negative, true);
}

NumberFormat NumberFormat::fromUserLocale() {
    // A locale object of its own: the process's global locale stays as it is.
    const LocaleHandle numeric(newlocale(LC_NUMERIC_MASK, "", locale_t{}));
    NumberFormat format;
    if (!numeric) return format;
    const char* decimalPoint = nl_langinfo_l(RADIXCHAR, numeric.get());
    if (*decimalPoint != '\0') format.decimalPoint = decimalPoint;
    format.thousandsSeparator = nl_langinfo_l(THOUSEP, numeric.get());
    return format;
}

}  // namespace zcod
