#include "config/number_reading.h"

#include <gtest/gtest.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale() is POSIX's

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/max_rate.h"
#include "tests/config/number_test_support.h"

namespace zcod {
namespace {

using namespace std::string_literals;
using Status = NumberReading::Status;
using test::kCFormat;
using test::kGermanFormat;
using test::kNarrowSpaceFormat;
using test::kUsFormat;
using test::shown;

struct ReadCase {
    std::string text;
    std::optional<double> value;  // none: beyond the range of a double
};

void expectReadings(const std::vector<ReadCase>& cases, const NumberFormat* strictFormat) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(shown(c.text));
        const NumberReading reading = strictFormat == nullptr
                                          ? readLeadingNumber(c.text)
                                          : convertWholeNumber(c.text, *strictFormat);
        if (c.value.has_value()) {
            ASSERT_EQ(reading.status, Status::kNumber);
            EXPECT_EQ(reading.value, *c.value);
        } else {
            EXPECT_EQ(reading.status, Status::kOutOfRange);
        }
    }
}

const std::string kTwoPow53PlusOne = "9007199254740993";

TEST(ReadLeadingNumber, ReadsAsFarAsTheTextFormsANumber) {
    expectReadings(
        {
            {"", 0.0},
            {"players", 0.0},
            {" \t\n- 3\n2 . 5 e 1 players", -325.0},
            {"\r\n32", 0.0},  // only spaces, tabs and line feeds are skipped
            {"+5", 5.0},
            {".5", 0.5},
            {"5.", 5.0},
            {"1.2.3", 1.2},
            {"--5", 0.0},
            {"1e", 1.0},
            {"1e+", 1.0},
            {"1e-x", 1.0},
            {"2.5E-1", 0.25},
            {"1d3", 1.0},
            {"e5", 0.0},
            {"nan", 0.0},
            {"1e-400", 0.0},
            {"1e-325", 0.0},
            {"4.9406564584124654e-324", 4.9406564584124654e-324},
            {"1e-0000000000000000000001", 0.1},
            {"-1e999", std::nullopt},
            {std::string("0.").append(500, '0').append("1e501"), 1.0},
            {std::string("1").append(400, '0').append("e-400"), 1.0},
            {kTwoPow53PlusOne, 9007199254740992.0},
            // A nonzero digit far past the others still decides the rounding.
            {kTwoPow53PlusOne + "." + std::string(1000, '0') + "1", 9007199254740994.0},
        },
        nullptr);
}

TEST(ConvertWholeNumber, AcceptsOnlyOneWholeNumber) {
    expectReadings({{"1.540.000,5", 1540000.5},
                    // Blanks around the number, the no-break ones a paste brings too.
                    {" \t\u00a01.540.000\u202f\u00a0 ", 1540000.0},
                    {"-1.540.000,25e-2", -15400.0025},
                    {",5", 0.5},
                    {"5,", 5.0},
                    {"+1e3", 1000.0},
                    {"1e-400", 0.0},
                    {"1e309", std::nullopt}},
                   &kGermanFormat);
    const std::vector<std::string> notNumbers = {
        "",         " \t ",  "-",       ",",   ".1540", "1540.", "1..540", "1.-540",
        "1,540.5",  "1,5,0", "1,5e1.0", "1e",  "1e+",   "1 540", "- 1",    "1540 bps",
        "\t1540\n", "1540€", "(1540)",  "+-1", "0x10",  "-inf",  "1,5\0"s, "1\u00a0\u00a05"};
    for (const std::string& text : notNumbers) {
        SCOPED_TRACE(shown(text));
        EXPECT_EQ(convertWholeNumber(text, kGermanFormat).status, Status::kNotANumber);
    }
    EXPECT_EQ(convertWholeNumber("1\xe2\x80"
                                 "540",
                                 kNarrowSpaceFormat)
                  .status,
              Status::kNotANumber);
    EXPECT_EQ(
        convertWholeNumber(kTwoPow53PlusOne + std::string(1000, '0') + "1e-1001", kCFormat).value,
        9007199254740994.0);
}

// Separators count only where the format's grouping puts them, all of them or none.
TEST(ConvertWholeNumber, SeparatorsOnlyBetweenTheDigitGroups) {
    const NumberFormat indian{".", ",", "\3\2"};
    const NumberFormat firstGroupOnly{".", ",", "\3\x7f"};  // CHAR_MAX: no further grouping
    const NumberFormat noGrouping{".", ",", ""};
    const NumberFormat swiss{".", "\u2019"};
    const NumberFormat pashto{"\u066b", "\u066c"};
    struct Case {
        std::string text;
        const NumberFormat* format;
        std::optional<double> value;  // none: not a number
    };
    const std::vector<Case> cases{
        {"1.540.000,00", &kGermanFormat, 1540000.0},
        {"1540000,00", &kGermanFormat, 1540000.0},
        {"-12.345.678.901", &kGermanFormat, -12345678901.0},
        {"999.999", &kGermanFormat, 999999.0},
        {"1540000.00", &kGermanFormat, std::nullopt},  // would read 154000000
        {"1.54", &kGermanFormat, std::nullopt},        // would read 154
        {"1.540000", &kGermanFormat, std::nullopt},
        {"1540.000", &kGermanFormat, std::nullopt},
        {"15.40.000", &kGermanFormat, std::nullopt},
        {"1.540.000,000.5", &kGermanFormat, std::nullopt},
        {"1.540.000e3", &kGermanFormat, 1540000000.0},
        {"15,40,000.5", &indian, 1540000.5},
        {"1,00,00,000", &indian, 10000000.0},
        {"1,540,000", &indian, std::nullopt},
        {"1540000", &indian, 1540000.0},
        {"1540,000", &firstGroupOnly, 1540000.0},
        {"1,540,000", &firstGroupOnly, std::nullopt},
        {"1,540", &noGrouping, std::nullopt},
        {"1540", &noGrouping, 1540.0},
        // A space separator takes the ordinary space and U+00A0 as well as its own U+202F.
        {"1\u202f540\u202f000,5", &kNarrowSpaceFormat, 1540000.5},
        {"1 540 000,5", &kNarrowSpaceFormat, 1540000.5},
        {"1\u00a0540\u00a0000", &kNarrowSpaceFormat, 1540000.0},
        {"1 540\u202f000", &kNarrowSpaceFormat, 1540000.0},
        {"15 40 000", &kNarrowSpaceFormat, std::nullopt},
        {"1  540", &kNarrowSpaceFormat, std::nullopt},
        {"1 540 000", &kUsFormat, std::nullopt},  // a comma separator takes no space
        // Where the separator is U+2019, the ASCII apostrophe a Swiss keyboard types.
        {"1\u2019540\u2019000.5", &swiss, 1540000.5},
        {"1'540'000.5", &swiss, 1540000.5},
        {"1'540\u2019000", &swiss, 1540000.0},
        {"1'540'000", &kUsFormat, std::nullopt},
        // Arabic-Indic and Persian digits in every format, one set per number.
        {"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", &kCFormat,
         123456789.0},  // every digit of each set
        {"\u06f9\u06f8\u06f7\u06f6\u06f5\u06f4\u06f3\u06f2\u06f1\u06f0", &kCFormat, 9876543210.0},
        {"\u0661\u0665\u0664\u0660\u0660\u0660\u0660", &kCFormat, 1540000.0},
        {"\u06f1\u06f5\u06f4\u06f0\u06f0\u06f0\u06f0", &kGermanFormat, 1540000.0},
        {"\u06f1.\u06f5\u06f4\u06f0.\u06f0\u06f0\u06f0,\u06f5", &kGermanFormat, 1540000.5},
        {"-\u0661\u0665e\u0662", &kCFormat, -1500.0},
        {"\u0661\u066c\u0665\u0664\u0660\u066c\u0660\u0660\u0660\u066b\u0660\u0660", &pashto,
         1540000.0},
        {"1\u066c540\u066c000\u066b5", &pashto, 1540000.5},
        {"\u06f1\u0665", &kCFormat, std::nullopt},  // Persian one, Arabic-Indic five
        {"1\u06f5", &kCFormat, std::nullopt},
        {"\u0661\u066c\u0665\u0664\u0660", &kUsFormat, std::nullopt},
        {"\u0669\u0669\u0669\u06f9", &kCFormat, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.text));
        const NumberReading reading = convertWholeNumber(c.text, *c.format);
        if (!c.value) {
            EXPECT_EQ(reading.status, Status::kNotANumber) << reading.value;
            continue;
        }
        ASSERT_EQ(reading.status, Status::kNumber);
        EXPECT_EQ(reading.value, *c.value);
    }
}

TEST(FormatNumber, GroupsTheWholePartAsTheFormatDoes) {
    const NumberFormat indian{".", ",", "\3\2"};
    EXPECT_EQ(formatNumber("1540000.00", kGermanFormat), "1.540.000,00");
    EXPECT_EQ(formatNumber("1540000.00", indian), "15,40,000.00");
    EXPECT_EQ(formatNumber("1540000.00", kCFormat), "1540000.00");
    EXPECT_EQ(formatNumber("154", kGermanFormat), "154");
    EXPECT_EQ(formatNumber("1000", kNarrowSpaceFormat), "1\u202f000");
}

// Sets the environment's locale variables for one test and puts them back afterwards.
class UserLocale : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (saved[i]) {
                setenv(kNames[i], saved[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    static void useLocale(const char* name) {
        setenv("LC_ALL", name, 1);
        setenv("LC_NUMERIC", name, 1);
        setenv("LANG", name, 1);
    }
    static bool installed(const char* name) {
        const locale_t locale = newlocale(LC_NUMERIC_MASK, name, locale_t{});
        if (locale == locale_t{}) return false;
        freelocale(locale);
        return true;
    }

    static constexpr std::array<const char*, 3> kNames{"LC_ALL", "LC_NUMERIC", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

TEST_F(UserLocale, FallsBackToTheCSeparatorsWhenTheLocaleCannotBeLoaded) {
    useLocale("zz_ZZ.no-such-charset");
    const std::string globalBefore = setlocale(LC_ALL, nullptr);
    const NumberFormat format = NumberFormat::fromUserLocale();
    EXPECT_EQ(format.decimalPoint, ".");
    EXPECT_EQ(format.thousandsSeparator, "");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), globalBefore);
}

TEST_F(UserLocale, ReadsTheGermanSeparatorsAndIgnoresTheGlobalLocale) {
    const char* german = "de_DE.UTF-8";
    if (!installed(german)) GTEST_SKIP() << german << " is not installed";
    useLocale(german);
    const std::string globalBefore = setlocale(LC_ALL, nullptr);
    const NumberFormat format = NumberFormat::fromUserLocale();
    EXPECT_EQ(format.decimalPoint, ",");
    EXPECT_EQ(format.thousandsSeparator, ".");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), globalBefore);

    // As the toolkit does: the global locale becomes the user's.
    ASSERT_NE(setlocale(LC_ALL, german), nullptr);
    const MaxRateResult cForm = ComputeMaxRate("1540000.5", "1.5", kCFormat);
    const MaxRateResult germanForm = ComputeMaxRate("1.540.000,5", "1.5", format);
    EXPECT_NE(setlocale(LC_ALL, globalBefore.c_str()), nullptr);
    EXPECT_EQ(cForm.text.value_or(cForm.reason), "128333");
    EXPECT_EQ(germanForm.text.value_or(germanForm.reason), "128333");
}

// glibc's own grouped form of value under locale ("%'.2f"), the user's format at its source.
std::string glibcGrouped(const char* locale, double value) {
    const locale_t numeric = newlocale(LC_NUMERIC_MASK, locale, locale_t{});
    if (numeric == locale_t{}) return {};
    const locale_t before = uselocale(numeric);
    std::array<char, 64> buffer{};
    // The ' flag (group by the locale) is POSIX's, not ISO C++'s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    const int length = std::snprintf(buffer.data(), buffer.size(), "%'.2f", value);
#pragma GCC diagnostic pop
    uselocale(before);
    freelocale(numeric);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
}

// The text with one separator moved a digit to the right: the same digits, grouped wrongly.
std::string regroupedWrongly(const std::string& grouped, const NumberFormat& format) {
    const std::size_t at = grouped.find(format.thousandsSeparator);
    if (at == std::string::npos) return {};
    std::string wrong = grouped;
    wrong.erase(at, format.thousandsSeparator.size());
    wrong.insert(at + 1, format.thousandsSeparator);
    return wrong;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

class RealLocale : public UserLocale, public ::testing::WithParamInterface<const char*> {};

// Under each real locale: glibc's own grouped form reads, the warning's example is that form,
// the ungrouped digits read the same, and a separator one place off fails.
TEST_P(RealLocale, ReadsNumbersAsTheLocaleGroupsThem) {
    const char* name = GetParam();
    if (!installed(name)) GTEST_SKIP() << name << " is not installed (LOCPATH, localedef)";
    useLocale(name);
    const NumberFormat format = NumberFormat::fromUserLocale();
    const std::string grouped = glibcGrouped(name, 1540000.0);
    ASSERT_NE(format.thousandsSeparator, "");
    ASSERT_NE(grouped.find(format.thousandsSeparator), std::string::npos) << grouped;
    const std::string ungrouped = replacedAll(grouped, format.thousandsSeparator, "");

    EXPECT_EQ(formatNumber("1540000.00", format), grouped);
    const MaxRateResult refused = ComputeMaxRate("1540000 bps", "32", format);
    EXPECT_EQ(refused.reason, "Upstream Bandwidth must be a number, such as \"" + grouped + "\".");

    for (const double value : {1540000.0, 1234567890.25, 999.0, 1000.0, 100000.0}) {
        const std::string text = glibcGrouped(name, value);
        SCOPED_TRACE(shown(text));
        const NumberReading reading = convertWholeNumber(text, format);
        ASSERT_EQ(reading.status, Status::kNumber);
        EXPECT_EQ(reading.value, value);
    }
    // One separator off its place, and a separator typed where the decimal point belongs.
    const std::string digits = ungrouped.substr(0, ungrouped.find(format.decimalPoint));
    const std::vector<std::string> wrong{regroupedWrongly(grouped, format),
                                         digits + format.thousandsSeparator + "00"};
    for (const std::string& text : wrong) {
        SCOPED_TRACE(shown(text));
        EXPECT_EQ(convertWholeNumber(text, format).status, Status::kNotANumber);
    }
    const NumberReading plain = convertWholeNumber(ungrouped, format);
    EXPECT_EQ(plain.status, Status::kNumber);
    EXPECT_EQ(plain.value, 1540000.0);
}

INSTANTIATE_TEST_SUITE_P(Locales, RealLocale,
                         ::testing::Values("de_DE.UTF-8", "fr_FR.UTF-8", "hi_IN.UTF-8",
                                           "en_IN.UTF-8", "de_CH.UTF-8", "it_CH.UTF-8",
                                           "ps_AF.UTF-8", "fa_IR.UTF-8", "ar_EG.UTF-8"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// Under German, a period where the decimal comma belongs is refused, not read 100 times too
// large.
TEST_F(UserLocale, GermanRefusesAPeriodOutOfItsPlace) {
    const char* german = "de_DE.UTF-8";
    if (!installed(german)) GTEST_SKIP() << german << " is not installed";
    useLocale(german);
    const NumberFormat format = NumberFormat::fromUserLocale();
    for (const char* text : {"1540000.00", "1.54"}) {
        SCOPED_TRACE(text);
        const MaxRateResult r = ComputeMaxRate(text, "32", format);
        EXPECT_FALSE(r.ok()) << *r.text;
        EXPECT_EQ(r.reason, "Upstream Bandwidth must be a number, such as \"1.540.000,00\".");
    }
}

// Where glibc groups by 3;2 (Indian English), the lakh and crore places are the groups.
TEST_F(UserLocale, IndianGroupingIsThreeThenTwos) {
    const char* indian = "en_IN.UTF-8";
    if (!installed(indian)) GTEST_SKIP() << indian << " is not installed";
    useLocale(indian);
    const NumberFormat format = NumberFormat::fromUserLocale();
    ASSERT_EQ(glibcGrouped(indian, 1540000.0), "15,40,000.00");
    EXPECT_EQ(convertWholeNumber("15,40,000.00", format).value, 1540000.0);
    EXPECT_EQ(convertWholeNumber("1,540,000.00", format).status, Status::kNotANumber);
}

// fr_FR's separator is U+202F; the spaces people type do as well.
TEST_F(UserLocale, FrenchTakesEverySpace) {
    const char* french = "fr_FR.UTF-8";
    if (!installed(french)) GTEST_SKIP() << french << " is not installed";
    useLocale(french);
    const NumberFormat format = NumberFormat::fromUserLocale();
    const std::string grouped = glibcGrouped(french, 1540000.0);
    for (const std::string& space : {std::string(" "), std::string("\u00a0")}) {
        const std::string typed = replacedAll(grouped, format.thousandsSeparator, space);
        SCOPED_TRACE(shown(typed));
        ASSERT_NE(typed, grouped);
        const NumberReading reading = convertWholeNumber(typed, format);
        EXPECT_EQ(reading.status, Status::kNumber);
        EXPECT_EQ(reading.value, 1540000.0);
    }
}

// text with its ASCII digits in the set that starts at zero (U+0660 or U+06F0).
std::string inDigits(const std::string& text, char32_t zero) {
    std::string out;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            out += c;
            continue;
        }
        const char32_t digit = zero + static_cast<char32_t>(c - '0');
        out += static_cast<char>(0xC0 | (digit >> 6));
        out += static_cast<char>(0x80 | (digit & 0x3F));
    }
    return out;
}

class NativeDigitLocale : public UserLocale, public ::testing::WithParamInterface<const char*> {};

// The digits people write under these locales, either set, with the locale's own separators
// (glibc declares the digits for fa_IR, not for ar_EG or ps_AF, so none is asked of it).
TEST_P(NativeDigitLocale, ReadsArabicIndicAndPersianDigits) {
    const char* name = GetParam();
    if (!installed(name)) GTEST_SKIP() << name << " is not installed (LOCPATH, localedef)";
    useLocale(name);
    const NumberFormat format = NumberFormat::fromUserLocale();
    const std::string grouped = glibcGrouped(name, 1540000.0);
    ASSERT_NE(grouped.find(format.thousandsSeparator), std::string::npos) << grouped;
    for (const char32_t zero : {U'\u0660', U'\u06F0'}) {
        for (const std::string& ascii :
             {grouped, replacedAll(grouped, format.thousandsSeparator, "")}) {
            const std::string text = inDigits(ascii, zero);
            SCOPED_TRACE(shown(text));
            const NumberReading reading = convertWholeNumber(text, format);
            ASSERT_EQ(reading.status, Status::kNumber);
            EXPECT_EQ(reading.value, 1540000.0);
            const MaxRateResult rate = ComputeMaxRate(text, "32", format);
            EXPECT_EQ(rate.text.value_or(rate.reason), "6016");
        }
        // One digit in another set makes it no number.
        // The first digit's two bytes become an ASCII one, appended: GCC 12 at -O3 takes the
        // copy in replace(0, 2, "1") for an overlapping one (-Wrestrict).
        std::string mixed = "1";
        mixed += inDigits(grouped, zero).substr(2);
        EXPECT_EQ(convertWholeNumber(mixed, format).status, Status::kNotANumber) << shown(mixed);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NativeDigitLocale,
                         ::testing::Values("fa_IR.UTF-8", "ar_EG.UTF-8", "ps_AF.UTF-8"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// Swiss keyboards type the ASCII apostrophe where de_CH and it_CH write U+2019.
TEST_F(UserLocale, SwissTakesTheTypedApostrophe) {
    for (const char* swiss : {"de_CH.UTF-8", "it_CH.UTF-8"}) {
        SCOPED_TRACE(swiss);
        if (!installed(swiss)) GTEST_SKIP() << swiss << " is not installed";
        useLocale(swiss);
        const NumberFormat format = NumberFormat::fromUserLocale();
        ASSERT_EQ(format.thousandsSeparator, "\u2019");
        const std::string typed = replacedAll(glibcGrouped(swiss, 1540000.0), "\u2019", "'");
        EXPECT_EQ(typed, "1'540'000.00");
        EXPECT_EQ(convertWholeNumber(typed, format).value, 1540000.0);
    }
}

// Under an 8-bit locale the separators come converted, so the example reads as glibc writes
// it there, and what the user types in the window (UTF-8) reads.
TEST_F(UserLocale, EightBitLocaleSeparatorsAreConverted) {
    const char* latin1 = "fr_FR.ISO-8859-1";
    if (!installed(latin1)) GTEST_SKIP() << latin1 << " is not installed";
    useLocale(latin1);
    const NumberFormat format = NumberFormat::fromUserLocale();
    const std::string grouped = glibcGrouped(latin1, 1540000.0);
    ASSERT_EQ(grouped,
              "1\xA0"
              "540\xA0"
              "000,00");  // ISO-8859-1 bytes
    const std::string inUtf8 = replacedAll(grouped, "\xA0", "\u00a0");
    EXPECT_EQ(format.thousandsSeparator, "\u00a0");
    EXPECT_EQ(formatNumber("1540000.00", format), inUtf8);
    EXPECT_EQ(ComputeMaxRate("1540000 bps", "32", format).reason,
              "Upstream Bandwidth must be a number, such as \"" + inUtf8 + "\".");
    for (const std::string& typed :
         {inUtf8, std::string("1 540 000,00"), std::string("1\u202f540\u202f000,00")}) {
        EXPECT_EQ(convertWholeNumber(typed, format).value, 1540000.0) << shown(typed);
    }
}

}  // namespace
}  // namespace zcod
