// What both windows' design tables are made of: twips, fonts, colours and control kinds.
#pragma once

#include <QRect>
#include <string_view>

namespace zcod {

inline constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch; Qt scales logical pixels

// Twips to logical pixels.
constexpr int pixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A control's rectangle of the design tables, from twips to logical pixels.
template <class Design>
QRect pixelRect(const Design& design) {
    return {pixels(design.left), pixels(design.top), pixels(design.width), pixels(design.height)};
}

enum class ControlKind { Label, TextBox, CheckBox, ComboBox, Button };

struct FontDesign {
    std::string_view face;
    double points;
    bool bold = false;
    bool underline = false;

    bool operator==(const FontDesign&) const = default;
};

struct Rgb {
    int red;
    int green;
    int blue;
};

// Both windows' own font, for every control that names none.
inline constexpr FontDesign kFormFont{"MS Sans Serif", 8.25};

}  // namespace zcod
