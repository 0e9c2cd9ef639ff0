// The automatic max rate: upstream bandwidth / (clients * 8), rounded half to even.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/number_reading.h"

namespace zcod {

// The input whose value a failed computation names first.
enum class MaxRateInput { None, UpstreamBandwidth, MaxClients };

// The max-rate text, or the reason in the user's words why there is none.
struct MaxRateResult {
    std::optional<std::string> text;
    std::string reason;  // empty on success
    MaxRateInput fault = MaxRateInput::None;

    bool ok() const { return text.has_value(); }
};

// bandwidthText is converted strictly (whole text one number, regional separators);
// clientCountText is read leniently (leading number, blanks skipped, period only).
MaxRateResult ComputeMaxRate(std::string_view bandwidthText, std::string_view clientCountText,
                             const NumberFormat& format = NumberFormat::fromUserLocale());

}  // namespace zcod
