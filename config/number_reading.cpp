#include "config/number_reading.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale() is POSIX's

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <memory>
#include <optional>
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

// The spaces people type for a space separator, and paste around a number: U+0020, U+00A0
// and U+202F in UTF-8.
constexpr std::array<std::string_view, 3> kSpaceSeparators{" ", "\u00a0", "\u202f"};

// The length of the blank text starts with, 0 for none.
std::size_t blankAt(std::string_view text) {
    if (text.starts_with('\t')) return 1;
    for (const std::string_view space : kSpaceSeparators) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t blankBefore(std::string_view text) {
    if (text.ends_with('\t')) return 1;
    for (const std::string_view space : kSpaceSeparators) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

std::string_view trimBlanks(std::string_view text) {
    for (std::size_t n = blankAt(text); n != 0; n = blankAt(text)) text.remove_prefix(n);
    for (std::size_t n = blankBefore(text); n != 0; n = blankBefore(text)) text.remove_suffix(n);
    return text;
}

// The digit sets a number may be written in, each as the UTF-8 of its zero, after which the
// nine others follow in the last byte: ASCII, Arabic-Indic (U+0660) and Persian (U+06F0).
constexpr std::array<std::string_view, 3> kDigitZeros{"0", "\u0660", "\u06f0"};

struct DigitAt {
    std::size_t set = 0;     // in kDigitZeros
    std::size_t length = 0;  // 0: no digit
    char ascii = '0';
};

// The digit text starts with, whichever set it is from.
DigitAt digitAt(std::string_view text) {
    for (std::size_t set = 0; set < kDigitZeros.size(); ++set) {
        const std::string_view zero = kDigitZeros[set];
        const std::size_t last = zero.size() - 1;
        if (text.size() < zero.size() || !text.starts_with(zero.substr(0, last))) continue;
        const int offset =
            static_cast<unsigned char>(text[last]) - static_cast<unsigned char>(zero[last]);
        if (offset >= 0 && offset <= 9) return {set, zero.size(), static_cast<char>('0' + offset)};
    }
    return {};
}

// The text with its digits as ASCII ones; empty when it mixes digit sets.
std::optional<std::string> withAsciiDigits(std::string_view text) {
    std::string ascii;
    std::optional<std::size_t> set;
    while (!text.empty()) {
        const DigitAt digit = digitAt(text);
        if (digit.length == 0) {
            ascii += text.front();
            text.remove_prefix(1);
            continue;
        }
        if (set && *set != digit.set) return std::nullopt;
        set = digit.set;
        ascii += digit.ascii;
        text.remove_prefix(digit.length);
    }
    return ascii;
}
// A group size this large (CHAR_MAX in localeconv()'s terms) means no further grouping.
constexpr unsigned char kNoFurtherGrouping = 127;

// The separators that count as the format's, its own first; none when there is none or it is
// also the decimal point, since the two could not be told apart.
std::vector<std::string_view> separatorsOf(const NumberFormat& format) {
    const std::string_view own = format.thousandsSeparator;
    if (own.empty() || own == format.decimalPoint) return {};
    std::vector<std::string_view> separators{own};
    // A Swiss keyboard types the ASCII apostrophe where the locale has U+2019.
    if (own == "\u2019") separators.emplace_back("'");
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

// One conversion from a locale's character set to UTF-8.
class ToUtf8 {
public:
    explicit ToUtf8(const char* charset) : converter_(iconv_open("UTF-8", charset)) {}
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;
    ~ToUtf8() {
        if (opened()) iconv_close(converter_);
    }

    // text as UTF-8; none when the character set is unknown or text is not in it.
    std::optional<std::string> operator()(const std::string& original) const {
        if (!opened()) return std::nullopt;
        std::string text = original;           // iconv takes its input as char*
        constexpr std::size_t kMaxGrowth = 4;  // UTF-8 bytes per byte of a legacy set, at most
        std::string utf8(text.size() * kMaxGrowth, '\0');
        char* in = text.data();
        std::size_t inLeft = text.size();
        char* out = utf8.data();
        std::size_t outLeft = utf8.size();
        if (iconv(converter_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        utf8.resize(utf8.size() - outLeft);
        return utf8;
    }

private:
    // NOLINTNEXTLINE(*-reinterpret-cast,performance-no-int-to-ptr): iconv_open fails as (iconv_t)-1
    bool opened() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t converter_;
};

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
    const std::optional<std::string> ascii = withAsciiDigits(trimBlanks(text));
    if (!ascii) return {};
    const std::string_view decimalPoint = format.decimalPoint;
    const std::vector<std::string_view> separators = separatorsOf(format);
    std::string_view rest = *ascii;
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
    // Locale objects of their own: the process's global locale stays as it is.
    const LocaleHandle numeric(newlocale(LC_NUMERIC_MASK, "", locale_t{}));
    NumberFormat format;
    if (!numeric) return format;
    // The separators come in the character set of their own locale, which its LC_CTYPE names;
    // the texts they meet are UTF-8.
    const std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), numeric.get());
    const LocaleHandle characters(newlocale(LC_CTYPE_MASK, name.c_str(), locale_t{}));
    if (!characters) return format;
    const ToUtf8 toUtf8(nl_langinfo_l(CODESET, characters.get()));
    const std::optional<std::string> decimalPoint = toUtf8(nl_langinfo_l(RADIXCHAR, numeric.get()));
    const std::optional<std::string> separator = toUtf8(nl_langinfo_l(THOUSEP, numeric.get()));
    if (!decimalPoint || !separator) return format;
    if (!decimalPoint->empty()) format.decimalPoint = *decimalPoint;
    format.thousandsSeparator = *separator;
    format.grouping = nl_langinfo_l(GROUPING, numeric.get());
    return format;
}

}  // namespace zcod
