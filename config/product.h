// Who the tool is: its name, which both windows show as their caption and every file it writes
// carries, and its maker's home page.
#pragma once

#include <string_view>

namespace zcod {

inline constexpr std::string_view kProductName = "Zedevi COD";

// A reserved example domain.
inline constexpr std::string_view kMakerWebAddress = "https://zedevi.example/";

}  // namespace zcod
