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
using test::Shown;

const std::string kBandwidthNotANumber = "Upstream Bandwidth must be a number.";
const std::string kBandwidthTooLarge = "Upstream Bandwidth is too large a number.";
const std::string kClientsTooLarge = "Maximum Clients is too large a number.";
const std::string kClientsZero = "Maximum Clients must be a number other than 0.";
const std::string kQuotientTooLarge =
    "Upstream Bandwidth divided by Maximum Clients is too large a number.";

const std::string kMegabyteOfNines(1 << 20, '9');
const std::string kMegabyteOfBlanks(1 << 20, ' ');

struct MaxRateCase {
    std::string bandwidth;
    std::string clients;
    std::string expected;  // the max-rate text, or the reason when failing
    bool fails = false;
    NumberFormat format = kCFormat;
};

MaxRateCase Gives(std::string bandwidth, std::string clients, std::string text,
                  NumberFormat format = kCFormat) {
    return {std::move(bandwidth), std::move(clients), std::move(text), false, std::move(format)};
}

MaxRateCase FailsWith(std::string bandwidth, std::string clients, std::string reason,
                      NumberFormat format = kCFormat) {
    return {std::move(bandwidth), std::move(clients), std::move(reason), true, std::move(format)};
}

void ExpectMaxRates(const std::vector<MaxRateCase>& cases) {
    for (const MaxRateCase& c : cases) {
        SCOPED_TRACE("bandwidth " + Shown(c.bandwidth) + ", clients " + Shown(c.clients) +
                     ", format " + Shown(c.format.decimalPoint) + " " +
                     Shown(c.format.thousandsSeparator));
        const MaxRateResult result = ComputeMaxRate(c.bandwidth, c.clients, c.format);
        if (c.fails) {
            EXPECT_FALSE(result.ok()) << "gave " << result.text.value_or("");
            EXPECT_EQ(result.reason, c.expected);
        } else {
            EXPECT_TRUE(result.ok()) << result.reason;
            EXPECT_EQ(result.text.value_or("(none)"), c.expected);
            EXPECT_EQ(result.reason, "");
        }
    }
}

// A client count of 0.125 makes the divisor exactly 1, so the bandwidth shows through.
constexpr const char* kDivisorOne = "0.125";

TEST(ComputeMaxRate, WorkedValuesAndHalfwayQuotients) {
    ExpectMaxRates({
        Gives("1540000", "32", "6016"),
        Gives("1539968", "32", "6016"),  // 6015.5
        Gives("1540224", "32", "6016"),  // 6016.5, not 6017
        Gives("1540000", "32 players", "6016"),
        Gives("1540000", "3 2", "6016"),
        Gives("1540000", "1.5", "128333"),
        Gives("1540000", "1,5", "192500"),
        Gives("1540000", "-32", "-6016"),
        Gives("0", "32", "0"),
        FailsWith("1540000", "0", kClientsZero),
        FailsWith("1540000", "", kClientsZero),
        FailsWith("1540000", "players", kClientsZero),
        FailsWith("0", "0", kClientsZero),
        FailsWith("", "32", kBandwidthNotANumber),
        FailsWith("1540000 bps", "32", kBandwidthNotANumber),
        Gives("20", "1", "2"),    // 2.5
        Gives("28", "1", "4"),    // 3.5
        Gives("-20", "1", "-2"),  // -2.5
        Gives("12", "1", "2"),    // 1.5
        Gives("4", "1", "0"),     // 0.5
        Gives("-4", "1", "0"),    // -0.5: no minus sign on zero
        Gives("-1", "32", "0"),
        Gives("6016.500001", kDivisorOne, "6017"),
        Gives("-6015.499999", kDivisorOne, "-6015"),
        Gives("+1540000", "32", "6016"),
        Gives(" \t1540000\t ", "32", "6016"),
    });
}

TEST(ComputeMaxRate, ReportsEachFailureInTheUsersWords) {
    ExpectMaxRates({
        FailsWith("1540000", "1e999", kClientsTooLarge),
        // The client count is read before the bandwidth is converted.
        FailsWith("fast", "1e999", kClientsTooLarge), FailsWith("fast", "0", kBandwidthNotANumber),
        FailsWith("1e999", "32", kBandwidthTooLarge), FailsWith("-1e999", "32", kBandwidthTooLarge),
        FailsWith("1e308", "0.01", kQuotientTooLarge),
        FailsWith("1", "1e-320", kQuotientTooLarge),  // a subnormal count is still a number
        Gives("1540000", "1e308", "0"),               // the divisor overflows, the quotient is 0
    });
}

TEST(ComputeMaxRate, ConvertsTheBandwidthWithTheRegionalSeparators) {
    ExpectMaxRates({
        Gives("1.540.000", "32", "6016", kGermanFormat),
        Gives("1.540.000,5", kDivisorOne, "1540000", kGermanFormat),  // halfway, to even
        Gives("1540001,5", kDivisorOne, "1540002", kGermanFormat),
        Gives("1.540.000", "1,5", "192500", kGermanFormat),  // a comma still ends the count
        Gives("1.540.000", "1.5", "128333", kGermanFormat),  // and a period is its decimal point
        FailsWith("1540000.", "32", kBandwidthNotANumber, kGermanFormat),
        FailsWith("1,540,000", "32", kBandwidthNotANumber, kGermanFormat),
        Gives("1,540,001.5", kDivisorOne, "1540002", kUsFormat),
        FailsWith("1.540.000", "32", kBandwidthNotANumber, kUsFormat),
        Gives("1\u202f540\u202f000,5", kDivisorOne, "1540000", kNarrowSpaceFormat),
        FailsWith("1 540 000", "32", kBandwidthNotANumber, kNarrowSpaceFormat),
        FailsWith("1,540,000", "32", kBandwidthNotANumber),  // no thousands separator at all
    });
}

TEST(ComputeMaxRate, SurvivesAbsurdInput) {
    ExpectMaxRates({
        FailsWith(kMegabyteOfNines, "32", kBandwidthTooLarge),
        FailsWith("1540000", kMegabyteOfNines, kClientsTooLarge),
        FailsWith("0." + kMegabyteOfNines, kMegabyteOfNines, kClientsTooLarge),
        Gives("0." + std::string(1 << 20, '0') + "1", "32", "0"),
        Gives(kMegabyteOfBlanks + "1540000" + kMegabyteOfBlanks, kMegabyteOfBlanks + "32", "6016"),
        FailsWith("1540000", "-0", kClientsZero),
        FailsWith("1540000", ".", kClientsZero),
        FailsWith("1540000", "+", kClientsZero),
        FailsWith("1540000", "-", kClientsZero),
        Gives("1540000", "1e", "192500"),
        FailsWith("1540000\0"s, "32", kBandwidthNotANumber),
        FailsWith("\0"s
                  "1540000",
                  "32", kBandwidthNotANumber),
        Gives("1540000",
              "32\0"s
              "9",
              "6016"),
        Gives("1e0000000000000000000005", kDivisorOne, "100000"),
        Gives("1e-99999999999999999999", "32", "0"),
        FailsWith("1e99999999999999999999", "32", kBandwidthTooLarge),
        FailsWith("1540000", "1e-99999999999999999999", kClientsZero),
        FailsWith("1540000", "1e99999999999999999999", kClientsTooLarge),
        FailsWith("0x10", "32", kBandwidthNotANumber),
        FailsWith("inf", "32", kBandwidthNotANumber),
        FailsWith("nan", "32", kBandwidthNotANumber),
        FailsWith("1540000", "inf", kClientsZero),
        FailsWith("1540000", "0x20", kClientsZero),
        FailsWith("1540000", "&H20", kClientsZero),
        Gives("9007199254740993", kDivisorOne, "9007199254740992"),  // 2^53 + 1 is no double
        Gives("1180591620717411303424", kDivisorOne, "1180591620717411303424"),  // 2^70
        Gives("1.7976931348623157e308", kDivisorOne,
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
    RoundingModeRestorer(const RoundingModeRestorer&) = delete;
    RoundingModeRestorer& operator=(const RoundingModeRestorer&) = delete;
    ~RoundingModeRestorer() { std::fesetround(saved_); }

private:
    int saved_ = std::fegetround();
};

TEST(ComputeMaxRate, RoundsHalfToEvenInEveryRoundingMode) {
    const RoundingModeRestorer restorer;
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE("rounding mode " + std::to_string(mode));
        ASSERT_EQ(std::fesetround(mode), 0);
        ExpectMaxRates({
            Gives("20", "1", "2"),
            Gives("28", "1", "4"),
            Gives("-20", "1", "-2"),
            Gives("-28", "1", "-4"),
            Gives("-4", "1", "0"),
            Gives("1540000", "32", "6016"),
        });
    }
}

}  // namespace
}  // namespace zcod
