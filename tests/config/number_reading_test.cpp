#include "config/number_reading.h"

#include <gtest/gtest.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale() is POSIX's

#include <array>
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
        "\t1540\n", "1540€", "(1540)",  "+-1", "0x10",  "-inf",  "1,5\0"s};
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

}  // namespace
}  // namespace zcod
