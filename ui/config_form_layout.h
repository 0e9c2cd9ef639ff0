// The main window's design: every control with its place in twips, and the lines.
// Plain data, walked once by ConfigForm to build the window.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace zcod {

inline constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch; Qt scales logical pixels
inline constexpr int kFormClientWidth = 10875;
inline constexpr int kFormClientHeight = 7935;
inline constexpr std::string_view kFormCaption = "Zedevi COD";

// Twips to logical pixels.
constexpr int Pixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

enum class ControlKind { Label, TextBox, CheckBox, ComboBox, Button };
enum class TextAlign { Left, Centre, Right };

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

inline constexpr FontDesign kFormFont{"MS Sans Serif", 8.25};

struct ControlDesign {
    std::string_view name;
    ControlKind kind;
    std::string_view caption;  // empty for text boxes and the drop-down
    int left;
    int top;
    int width;
    int height;
    int tabIndex;
    TextAlign align = TextAlign::Left;
    FontDesign font = kFormFont;
    std::optional<Rgb> colour;  // none: the system's text colour
    std::string_view names;     // for a label: the input it stands for
    bool masked = false;
    bool hidden = false;

private:
    // Defined ahead of its callers: clang leaves it undefined for the constexpr table
    // otherwise (GCC does not mind).
    template <class M, class V>
    constexpr ControlDesign With(M ControlDesign::*member, V value) const {
        ControlDesign copy = *this;
        copy.*member = value;
        return copy;
    }

public:
    constexpr ControlDesign Centred() const {
        return With(&ControlDesign::align, TextAlign::Centre);
    }
    constexpr ControlDesign RightAligned() const {
        return With(&ControlDesign::align, TextAlign::Right);
    }
    constexpr ControlDesign Font(const FontDesign& f) const {
        return With(&ControlDesign::font, f);
    }
    constexpr ControlDesign Colour(Rgb c) const {
        return With(&ControlDesign::colour, std::optional<Rgb>(c));
    }
    constexpr ControlDesign Names(std::string_view input) const {
        return With(&ControlDesign::names, input);
    }
    constexpr ControlDesign Masked() const { return With(&ControlDesign::masked, true); }
    constexpr ControlDesign Hidden() const { return With(&ControlDesign::hidden, true); }
};

struct LineDesign {
    std::string_view name;
    int x1;
    int y1;
    int x2;
    int y2;
};

// The 119 controls other than the lines, in design order.
std::span<const ControlDesign> ConfigFormControls();

// The ten lines.
std::span<const LineDesign> ConfigFormLines();

// The control of that name, or nullptr.
const ControlDesign* FindControlDesign(std::string_view name);

}  // namespace zcod
