#include "config/max_rate.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "config/number_reading.h"

namespace zcod {
namespace {

// Shown to the user after "The max rate could not be computed: ".
constexpr std::string_view kBandwidthNotANumber = "Upstream Bandwidth must be a number, such as ";
// Shown after kBandwidthNotANumber in the user's own format ("1.540.000,00" in German).
constexpr std::string_view kExampleBandwidth = "1540000.00";
constexpr std::string_view kBandwidthTooLarge = "Upstream Bandwidth is too large a number.";
constexpr std::string_view kClientsTooLarge = "Maximum Clients is too large a number.";
constexpr std::string_view kClientsZero = "Maximum Clients must be a number other than 0.";
constexpr std::string_view kQuotientTooLarge =
    "Upstream Bandwidth divided by Maximum Clients is too large a number.";

constexpr double kBitsPerByte = 8.0;

MaxRateResult failure(std::string_view reason, MaxRateInput fault) {
    return {std::nullopt, std::string(reason), fault};
}

// std::round and the subtraction (exact here) do not depend on the FP rounding mode,
// unlike nearbyint/rint.
double roundHalfToEven(double q) {
    double whole = std::round(q);  // halfway goes away from zero
    if (std::fabs(whole - q) == 0.5 && std::fmod(whole, 2.0) != 0.0) {
        whole -= std::copysign(1.0, q);
    }
    return whole;
}

// Plain digits of the double's exact value; no sign on zero, even when the quotient was negative.
std::string wholeNumberText(double whole) {
    if (whole == 0.0) return "0";
    std::array<char, 400> buffer{};  // DBL_MAX has 309 digits: to_chars cannot run short
    char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole,
                              std::chars_format::fixed, 0)
                    .ptr;
    return {buffer.data(), end};
}

}  // namespace

MaxRateResult ComputeMaxRate(std::string_view bandwidthText, std::string_view clientCountText,
                             const NumberFormat& format) {
    const NumberReading clients = readLeadingNumber(clientCountText);
    if (clients.status != NumberReading::Status::kNumber) {
        return failure(kClientsTooLarge, MaxRateInput::MaxClients);
    }

    const NumberReading bandwidth = convertWholeNumber(bandwidthText, format);
    if (bandwidth.status == NumberReading::Status::kNotANumber) {
        const std::string reason = std::string(kBandwidthNotANumber) + "\"" +
                                   formatNumber(kExampleBandwidth, format) + "\".";
        return failure(reason, MaxRateInput::UpstreamBandwidth);
    }
    if (bandwidth.status == NumberReading::Status::kOutOfRange) {
        return failure(kBandwidthTooLarge, MaxRateInput::UpstreamBandwidth);
    }

    const double divisor = clients.value * kBitsPerByte;
    if (divisor == 0.0) {  // a division by zero, or 0 / 0
        return failure(kClientsZero, MaxRateInput::MaxClients);
    }
    const double quotient = bandwidth.value / divisor;
    if (!std::isfinite(quotient)) {
        return failure(kQuotientTooLarge, MaxRateInput::UpstreamBandwidth);
    }
    return {wholeNumberText(roundHalfToEven(quotient)), {}};
}

}  // namespace zcod
