/*
 * Table-driven tests for ComputeMaxRate, which divides a bandwidth by eight times a client count
 * and writes the quotient as a whole number, halves going to even. Rows built by gives and
 * failsWith go to expectMaxRates, which makes one call per row and compares either the text or the
 * exact failure reason. The two inputs are read differently: the bandwidth must be one whole
 * number in the row's format, while the client count is read only as far as it forms a number. The
 * last test changes the floating-point rounding mode of the thread, so a guard object puts it back
 * when the test ends.
 */
#include "config/max_rate.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

#include "tests/config/number_test_support.h"

namespace zcod {
namespace {

using namespace std::string_literals;
using test::kCFormat;
using test::kGermanFormat;
using test::kNarrowSpaceFormat;
using test::kUsFormat;
using test::shown;

// The reason shows how the number is written in the format at hand.
const std::string kBandwidthNotANumber =
    "Upstream Bandwidth must be a number, such as \"1540000.00\".";
const std::string kBandwidthNotANumberGerman =
    "Upstream Bandwidth must be a number, such as \"1.540.000,00\".";
const std::string kBandwidthNotANumberUs =
    "Upstream Bandwidth must be a number, such as \"1,540,000.00\".";
const std::string kBandwidthTooLarge = "Upstream Bandwidth is too large a number.";
// Only for a count beyond the range of a double, such as 1e999. A count of 1e308 is accepted
// although eight times it overflows.
const std::string kClientsTooLarge = "Maximum Clients is too large a number.";
// Covers text with no leading number too: "players" and "" read as 0, and so does a count that
// underflows, such as 1e-99999999999999999999.
const std::string kClientsZero = "Maximum Clients must be a number other than 0.";
// Both inputs fit a double here and only the division overflows: 1e308 / (0.01 * 8) would be
// 1.25e309, above the limit of about 1.8e308.
const std::string kQuotientTooLarge =
    "Upstream Bandwidth divided by Maximum Clients is too large a number.";

// 1048576 digits, so as a whole number it is far out of range, yet after "0." the same digits are
// just about 1.
const std::string kMegabyteOfNines(1 << 20, '9');
const std::string kMegabyteOfBlanks(1 << 20, ' ');

struct MaxRateCase {
    std::string bandwidth;
    std::string clients;
    std::string expected;  // the max-rate text, or the reason when failing
    // Selects what expected is compared with: result.reason when true, result.text when false.
    bool fails = false;
    NumberFormat format = kCFormat;
};

MaxRateCase gives(std::string bandwidth, std::string clients, std::string text,
                  NumberFormat format = kCFormat) {
    // The braces fill the fields by position, so this order must follow the declaration order of
    // MaxRateCase.
    return {std::move(bandwidth), std::move(clients), std::move(text), false, std::move(format)};
}

MaxRateCase failsWith(std::string bandwidth, std::string clients, std::string reason,
                      NumberFormat format = kCFormat) {
    return {std::move(bandwidth), std::move(clients), std::move(reason), true, std::move(format)};
}

// Uses EXPECT rather than ASSERT throughout, so one failing row does not hide the rows after it.
void expectMaxRates(const std::vector<MaxRateCase>& cases) {
    for (const MaxRateCase& c : cases) {
        // The rows share the same few check lines, so a failure could not be told apart without
        // the inputs and separators in the trace.
        SCOPED_TRACE("bandwidth " + shown(c.bandwidth) + ", clients " + shown(c.clients) +
                     ", format " + shown(c.format.decimalPoint) + " " +
                     shown(c.format.thousandsSeparator));
        const MaxRateResult result = ComputeMaxRate(c.bandwidth, c.clients, c.format);
        if (c.fails) {
            EXPECT_FALSE(result.ok()) << "gave " << result.text.value_or("");
            EXPECT_EQ(result.reason, c.expected);
        } else {
            EXPECT_TRUE(result.ok()) << result.reason;
            // A missing text becomes "(none)", which no row expects, so it shows up as a mismatch
            // instead of an empty optional being read.
            EXPECT_EQ(result.text.value_or("(none)"), c.expected);
            // A success must leave the reason empty.
            EXPECT_EQ(result.reason, "");
        }
    }
}

// A client count of 0.125 makes the divisor exactly 1, so the bandwidth shows through.
constexpr const char* kDivisorOne = "0.125";

// The first row is 1540000 / (32 * 8) = 6015.625, written 6016. The count "1,5" stops at the comma
// and reads as 1, giving 1540000 / 8 = 192500, whereas "1.5" gives 1540000 / 12, about 128333.3.
// Blanks inside a count are skipped, so "3 2" is 32.
TEST(ComputeMaxRate, WorkedValuesAndHalfwayQuotients) {
    expectMaxRates({
        gives("1540000", "32", "6016"),
        gives("1539968", "32", "6016"),  // 6015.5
        gives("1540224", "32", "6016"),  // 6016.5, not 6017
        gives("1540000", "32 players", "6016"),
        gives("1540000", "3 2", "6016"),
        gives("1540000", "1.5", "128333"),
        gives("1540000", "1,5", "192500"),
        gives("1540000", "-32", "-6016"),
        gives("0", "32", "0"),
        failsWith("1540000", "0", kClientsZero),
        failsWith("1540000", "", kClientsZero),
        failsWith("1540000", "players", kClientsZero),
        failsWith("0", "0", kClientsZero),
        failsWith("", "32", kBandwidthNotANumber),
        failsWith("1540000 bps", "32", kBandwidthNotANumber),
        gives("20", "1", "2"),    // 2.5
        gives("28", "1", "4"),    // 3.5
        gives("-20", "1", "-2"),  // -2.5
        gives("12", "1", "2"),    // 1.5
        gives("4", "1", "0"),     // 0.5
        gives("-4", "1", "0"),    // -0.5: no minus sign on zero
        gives("-1", "32", "0"),
        gives("6016.500001", kDivisorOne, "6017"),
        gives("-6015.499999", kDivisorOne, "-6015"),
        gives("+1540000", "32", "6016"),
        gives(" \t1540000\t ", "32", "6016"),
    });
}

// Pins which reason wins when both inputs are bad. A count out of range is reported ahead of an
// unreadable bandwidth, but a count of zero only after it: "fast" with "1e999" blames the clients,
// "fast" with "0" the bandwidth.
TEST(ComputeMaxRate, ReportsEachFailureInTheUsersWords) {
    expectMaxRates({
        failsWith("1540000", "1e999", kClientsTooLarge),
        // The client count is read before the bandwidth is converted.
        failsWith("fast", "1e999", kClientsTooLarge), failsWith("fast", "0", kBandwidthNotANumber),
        failsWith("1e999", "32", kBandwidthTooLarge), failsWith("-1e999", "32", kBandwidthTooLarge),
        failsWith("1e308", "0.01", kQuotientTooLarge),
        failsWith("1", "1e-320", kQuotientTooLarge),  // a subnormal count is still a number
        gives("1540000", "1e308", "0"),               // the divisor overflows, the quotient is 0
    });
}

TEST(ComputeMaxRate, ConvertsTheBandwidthWithTheRegionalSeparators) {
    expectMaxRates({
        gives("1.540.000", "32", "6016", kGermanFormat),
        gives("1.540.000,5", kDivisorOne, "1540000", kGermanFormat),  // halfway, to even
        gives("1540001,5", kDivisorOne, "1540002", kGermanFormat),
        gives("1.540.000", "1,5", "192500", kGermanFormat),  // a comma still ends the count
        gives("1.540.000", "1.5", "128333", kGermanFormat),  // and a period is its decimal point
        failsWith("1540000.", "32", kBandwidthNotANumberGerman, kGermanFormat),
        failsWith("1,540,000", "32", kBandwidthNotANumberGerman, kGermanFormat),
        // A separator out of its place: a period typed as the decimal point, 100 times too large
        // if it counted.
        failsWith("1540000.00", "32", kBandwidthNotANumberGerman, kGermanFormat),
        failsWith("1.54", "32", kBandwidthNotANumberGerman, kGermanFormat),
        gives("1,540,001.5", kDivisorOne, "1540002", kUsFormat),
        failsWith("1.540.000", "32", kBandwidthNotANumberUs, kUsFormat),
        gives("1\u202f540\u202f000,5", kDivisorOne, "1540000", kNarrowSpaceFormat),
        gives("1 540 000", "32", "6016", kNarrowSpaceFormat),  // any space for a space separator
        failsWith("15 40 000", "32",
                  "Upstream Bandwidth must be a number, such as \"1\u202f540\u202f000,00\".",
                  kNarrowSpaceFormat),
        failsWith("1,540,000", "32", kBandwidthNotANumber),  // no thousands separator at all
    });
}

// The s suffix keeps the embedded NUL bytes, where a plain literal would end at the first one. The
// literals are split after \0 because digits that follow directly could join the escape, as in
// \015. A NUL makes the bandwidth invalid but merely ends the count, so "32", NUL, "9" is still
// 32. The exponents of twenty nines do not fit 64 bits.
TEST(ComputeMaxRate, SurvivesAbsurdInput) {
    expectMaxRates({
        failsWith(kMegabyteOfNines, "32", kBandwidthTooLarge),
        failsWith("1540000", kMegabyteOfNines, kClientsTooLarge),
        failsWith("0." + kMegabyteOfNines, kMegabyteOfNines, kClientsTooLarge),
        gives("0." + std::string(1 << 20, '0') + "1", "32", "0"),
        gives(kMegabyteOfBlanks + "1540000" + kMegabyteOfBlanks, kMegabyteOfBlanks + "32", "6016"),
        failsWith("1540000", "-0", kClientsZero),
        failsWith("1540000", ".", kClientsZero),
        failsWith("1540000", "+", kClientsZero),
        failsWith("1540000", "-", kClientsZero),
        gives("1540000", "1e", "192500"),
        failsWith("1540000\0"s, "32", kBandwidthNotANumber),
        failsWith("\0"s
                  "1540000",
                  "32", kBandwidthNotANumber),
        gives("1540000",
              "32\0"s
              "9",
              "6016"),
        gives("1e0000000000000000000005", kDivisorOne, "100000"),
        gives("1e-99999999999999999999", "32", "0"),
        failsWith("1e99999999999999999999", "32", kBandwidthTooLarge),
        failsWith("1540000", "1e-99999999999999999999", kClientsZero),
        failsWith("1540000", "1e99999999999999999999", kClientsTooLarge),
        failsWith("0x10", "32", kBandwidthNotANumber),
        failsWith("inf", "32", kBandwidthNotANumber),
        failsWith("nan", "32", kBandwidthNotANumber),
        failsWith("1540000", "inf", kClientsZero),
        failsWith("1540000", "0x20", kClientsZero),
        failsWith("1540000", "&H20", kClientsZero),
        gives("9007199254740993", kDivisorOne, "9007199254740992"),  // 2^53 + 1 is no double
        gives("1180591620717411303424", kDivisorOne, "1180591620717411303424"),  // 2^70
        gives("1.7976931348623157e308", kDivisorOne,
              "17976931348623157081452742373170435679807056752584499659891747680315726078002853876"
              "05895586327668781715404589535143824642343213268894641827684675467035375169860499105"
              "76551282076245490090389328944075868508455133942304583236903222948165808559332123348"
              "274797826204144723168738177180919299881250404026184124858368"),
    });
}

// The rounding must not follow the FP rounding mode of the moment.
class RoundingModeRestorer {
public:
    RoundingModeRestorer() = default;
    // Not copyable, so the saved mode is restored by one object only.
    RoundingModeRestorer(const RoundingModeRestorer&) = delete;
    RoundingModeRestorer& operator=(const RoundingModeRestorer&) = delete;
    // Runs on an early return from a failed ASSERT as well, so later tests do not inherit a
    // changed mode.
    ~RoundingModeRestorer() { std::fesetround(saved_); }

private:
    // Read when the object is constructed, which must therefore happen before the first
    // fesetround.
    int saved_ = std::fegetround();
};

TEST(ComputeMaxRate, RoundsHalfToEvenInEveryRoundingMode) {
    const RoundingModeRestorer restorer;
    // The positive halves 2.5 and 3.5 together expose each of these modes: rounding upward would
    // turn 2.5 into 3, and downward or toward zero would turn 3.5 into 3, where 2 and 4 are
    // expected.
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE("rounding mode " + std::to_string(mode));
        // Stops the test if the mode is refused, since the rows would otherwise pass without
        // having tried it.
        ASSERT_EQ(std::fesetround(mode), 0);
        expectMaxRates({
            gives("20", "1", "2"),
            gives("28", "1", "4"),
            gives("-20", "1", "-2"),
            gives("-28", "1", "-4"),
            gives("-4", "1", "0"),
            gives("1540000", "32", "6016"),
        });
    }
}

}  // namespace
}  // namespace zcod
