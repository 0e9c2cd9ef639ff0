// The former hand-written number reader, for the differential fuzzer only.
#pragma once

#include <string_view>

#include "config/number_reading.h"

namespace zcod::reference {

NumberReading ReadLeadingNumber(std::string_view text);
NumberReading ConvertWholeNumber(std::string_view text, const NumberFormat& format);

}  // namespace zcod::reference
