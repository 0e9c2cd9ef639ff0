// ComputeMaxRate on any two texts under the C format and four regional ones.
// Input: one byte giving the bandwidth's length, the bandwidth text, then the client-count
// text (the rest).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/max_rate.h"

namespace {

const std::array<zcod::NumberFormat, 5>& formats() {
    static const std::array<zcod::NumberFormat, 5> kFormats{{
        {".", ""},              // C locale
        {".", ","},             // en_US
        {",", "."},             // de_DE
        {",", "\xe2\x80\xaf"},  // fr_FR: narrow no-break space, several bytes
        {".", ",", "\3\2"},     // en_IN: a group of three, then twos
    }};
    return kFormats;
}

[[noreturn]] void fail(const char* what, std::string_view detail) {
    (void)std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(detail.size()),
                       detail.data());
    std::abort();
}

// Optional "-", then at least one digit, nothing else.
bool isPlainInteger(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

void check(std::string_view bandwidth, std::string_view clients, const zcod::NumberFormat& format) {
    const zcod::MaxRateResult result = zcod::ComputeMaxRate(bandwidth, clients, format);
    if (result.ok()) {
        if (!isPlainInteger(*result.text)) fail("max rate is not a plain integer", *result.text);
        if (!result.reason.empty()) fail("success with a reason", result.reason);
    } else if (result.reason.empty()) {
        fail("failure without a reason", bandwidth);
    }
    // No state: the same texts give the same answer.
    const zcod::MaxRateResult again = zcod::ComputeMaxRate(bandwidth, clients, format);
    if (again.text != result.text || again.reason != result.reason) {
        fail("a second call answered differently", bandwidth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = data[0] < rest.size() ? data[0] : rest.size();
    for (const zcod::NumberFormat& format : formats()) {
        check(rest.substr(0, split), rest.substr(split), format);
    }
    return 0;
}
