// The from_chars number reader against the former hand-written one: both readings of any text,
// lenient and strict under several separator pairs and the user's locale, must agree bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/number_reading.h"
#include "fuzz/number_reading_reference.h"

namespace {

const std::array<zcod::NumberFormat, 9> kFormats{{
    {".", ""},
    {".", ","},
    {",", "."},
    {",", "\xe2\x80\xaf"},
    {".", " "},
    {",", " "},
    {".", "'"},
    {",", ","},
    zcod::NumberFormat::FromUserLocale(),  // de_DE under scripts/fuzz.sh
}};

bool Same(const zcod::NumberReading& a, const zcod::NumberReading& b) {
    return a.status == b.status && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

void Compare(const char* what, std::string_view text, const zcod::NumberReading& now,
             const zcod::NumberReading& before) {
    if (Same(now, before)) return;
    std::fprintf(stderr, "%s differs on [%.*s]: now %d %.17g, before %d %.17g\n", what,
                 static_cast<int>(text.size()), text.data(), static_cast<int>(now.status),
                 now.value, static_cast<int>(before.status), before.value);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Compare("lenient", text, zcod::ReadLeadingNumber(text),
            zcod::reference::ReadLeadingNumber(text));
    for (const zcod::NumberFormat& format : kFormats) {
        Compare("strict", text, zcod::ConvertWholeNumber(text, format),
                zcod::reference::ConvertWholeNumber(text, format));
    }
    return 0;
}
