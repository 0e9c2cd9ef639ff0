// The hand-written reader that from_chars replaced, kept only to compare the two.
#include "fuzz/number_reading_reference.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace zcod::reference {
namespace {

using Status = NumberReading::Status;
using zcod::NumberFormat;
using zcod::NumberReading;

// A double's rounding never depends on more than 767 significant digits; the rest only
// matters as "some nonzero digit follows".
constexpr std::size_t kKeptDigits = 800;
// Exponents are saturated here, far beyond anything a double can hold, so they cannot overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;
// With the value written as 0.ddd x 10^power: above this it is surely too large for a double,
// below this it surely rounds to zero.
constexpr std::int64_t kOverflowPower = 310;
constexpr std::int64_t kUnderflowPower = -330;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

NumberReading Number(double value) {
    return {Status::kNumber, value};
}
NumberReading NotANumber() {
    return {Status::kNotANumber, 0.0};
}
NumberReading OutOfRange() {
    return {Status::kOutOfRange, 0.0};
}

// The digits of one number as they are read, in a bounded form whatever the text's length:
// the value is 0.<significant_> x 10^(scale_ +/- exponent_).
class DecimalDigits {
public:
    void SetNegative() { negative_ = true; }
    void SetExponentNegative() { exponentNegative_ = true; }

    void AddIntegerDigit(char d) {
        Keep(d);
        if (Started()) ++scale_;
    }
    void AddFractionDigit(char d) {
        if (!Started() && d == '0') {
            --scale_;
            return;
        }
        Keep(d);
    }
    void AddExponentDigit(char d) {
        exponent_ = std::min(exponent_ * 10 + (d - '0'), kExponentCap);
    }

    NumberReading Convert() const {
        if (!Started()) return Signed(0.0);
        const std::int64_t power = scale_ + (exponentNegative_ ? -exponent_ : exponent_);
        if (power > kOverflowPower) return OutOfRange();
        if (power < kUnderflowPower) return Signed(0.0);
        const std::string text =
            "0." + significant_ + (inexact_ ? "1" : "") + "e" + std::to_string(power);
        double magnitude = 0.0;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), magnitude);
        if (error == std::errc::result_out_of_range) {
            return power > 0 ? OutOfRange() : Signed(0.0);
        }
        if (error != std::errc{} || end != text.data() + text.size()) return NotANumber();
        return Signed(magnitude);
    }

private:
    bool Started() const { return !significant_.empty(); }

    void Keep(char d) {
        if (!Started() && d == '0') return;
        if (significant_.size() < kKeptDigits) {
            significant_.push_back(d);
        } else if (d != '0') {
            inexact_ = true;
        }
    }

    NumberReading Signed(double magnitude) const {
        return Number(negative_ ? -magnitude : magnitude);
    }

    std::string significant_;  // from the first nonzero digit on
    bool inexact_ = false;     // a nonzero digit beyond the kept ones
    bool negative_ = false;
    std::int64_t scale_ = 0;
    std::int64_t exponent_ = 0;
    bool exponentNegative_ = false;
};

// Walks a text and skips spaces, tabs and line feeds wherever they stand.
class SkippingCursor {
public:
    explicit SkippingCursor(std::string_view text) : rest_(text) { SkipBlanks(); }

    bool AtDigit() const { return !rest_.empty() && IsDigit(rest_.front()); }
    char Next() {
        const char c = rest_.front();
        rest_.remove_prefix(1);
        SkipBlanks();
        return c;
    }
    bool Take(char c) {
        if (rest_.empty() || rest_.front() != c) return false;
        Next();
        return true;
    }

private:
    void SkipBlanks() {
        const std::size_t n = rest_.find_first_not_of(" \t\n");
        rest_.remove_prefix(n == std::string_view::npos ? rest_.size() : n);
    }

    std::string_view rest_;
};

// Walks a text exactly as it stands.
class ExactCursor {
public:
    explicit ExactCursor(std::string_view text) : rest_(text) {}

    bool AtEnd() const { return rest_.empty(); }
    bool AtDigit() const { return !rest_.empty() && IsDigit(rest_.front()); }
    char Next() {
        const char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }
    bool Take(char c) { return Take(std::string_view(&c, 1)); }
    bool Take(std::string_view token) {
        if (token.empty() || !rest_.starts_with(token)) return false;
        rest_.remove_prefix(token.size());
        return true;
    }
    // A separator counts only with a digit right after it.
    bool TakeBeforeDigit(std::string_view token) {
        if (token.empty() || !rest_.starts_with(token) || rest_.size() == token.size() ||
            !IsDigit(rest_[token.size()])) {
            return false;
        }
        rest_.remove_prefix(token.size());
        return true;
    }
    void SkipBlanks() {
        const std::size_t n = rest_.find_first_not_of(" \t");
        rest_.remove_prefix(n == std::string_view::npos ? rest_.size() : n);
    }

private:
    std::string_view rest_;
};

template <typename Cursor>
void ReadSign(Cursor& at, DecimalDigits& digits) {
    if (at.Take('-')) {
        digits.SetNegative();
    } else {
        at.Take('+');
    }
}

// False when an exponent letter stands without digits after it: the strict conversion fails
// there, the lenient reading simply stops (the exponent is then still 0).
template <typename Cursor>
bool ReadExponent(Cursor& at, DecimalDigits& digits) {
    if (!at.Take('e') && !at.Take('E')) return true;
    if (at.Take('-')) {
        digits.SetExponentNegative();
    } else {
        at.Take('+');
    }
    if (!at.AtDigit()) return false;
    while (at.AtDigit()) digits.AddExponentDigit(at.Next());
    return true;
}

}  // namespace

NumberReading ReadLeadingNumber(std::string_view text) {
    SkippingCursor at(text);
    DecimalDigits digits;
    ReadSign(at, digits);
    bool anyDigit = false;
    for (; at.AtDigit(); anyDigit = true) digits.AddIntegerDigit(at.Next());
    if (at.Take('.')) {
        for (; at.AtDigit(); anyDigit = true) digits.AddFractionDigit(at.Next());
    }
    if (!anyDigit) return Number(0.0);
    ReadExponent(at, digits);  // an exponent letter without digits ends the number
    return digits.Convert();
}

NumberReading ConvertWholeNumber(std::string_view text, const NumberFormat& format) {
    const std::string_view decimalPoint = format.decimalPoint;
    // A separator that is also the decimal point cannot be told apart from it.
    const std::string_view thousands = format.thousandsSeparator == format.decimalPoint
                                           ? std::string_view()
                                           : std::string_view(format.thousandsSeparator);
    ExactCursor at(text);
    DecimalDigits digits;
    at.SkipBlanks();
    ReadSign(at, digits);
    bool anyDigit = false;
    while (at.AtDigit()) {
        digits.AddIntegerDigit(at.Next());
        anyDigit = true;
        at.TakeBeforeDigit(thousands);
    }
    if (at.Take(decimalPoint)) {
        for (; at.AtDigit(); anyDigit = true) digits.AddFractionDigit(at.Next());
    }
    if (!anyDigit || !ReadExponent(at, digits)) return NotANumber();
    at.SkipBlanks();
    if (!at.AtEnd()) return NotANumber();
    return digits.Convert();
}

}  // namespace zcod::reference
