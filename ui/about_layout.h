// The About window's design: caption, size and its eight controls in twips.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ui/design.h"

namespace zcod {

inline constexpr int kAboutClientWidth = 4680;
inline constexpr int kAboutClientHeight = 4260;

struct AboutControlDesign {
    std::string_view name;
    ControlKind kind;  // Label or Button
    std::string_view caption;
    int left;
    int top;
    int width;
    int height;
    FontDesign font;
    std::optional<Rgb> colour;  // none: the system's text colour
    bool wordWrap;
};

// The eight controls from top to bottom.
std::span<const AboutControlDesign> aboutControls();

}  // namespace zcod
