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

struct FontSpec {
    std::string_view face;
    double points;
    bool bold = false;
    bool underline = false;

    bool operator==(const FontSpec&) const = default;
};

struct Rgb {
    int red;
    int green;
    int blue;
};

inline constexpr FontSpec kFormFont{"MS Sans Serif", 8.25};

struct ControlSpec {
    std::string_view name;
    ControlKind kind;
    std::string_view caption;  // empty for text boxes and the drop-down
    int left;
    int top;
    int width;
    int height;
    int tabIndex;
    TextAlign align = TextAlign::Left;
    FontSpec font = kFormFont;
    std::optional<Rgb> colour;  // none: the system's text colour
    std::string_view names;     // for a label: the input it stands for
    bool masked = false;
    bool hidden = false;

private:
    // Defined ahead of its callers: clang leaves it undefined for the constexpr table
    // otherwise (GCC does not mind).
    template <class M, class V>
    constexpr ControlSpec With(M ControlSpec::*member, V value) const {
        ControlSpec copy = *this;
        copy.*member = value;
        return copy;
    }

public:
    constexpr ControlSpec Centred() const { return With(&ControlSpec::align, TextAlign::Centre); }
    constexpr ControlSpec RightAligned() const {
        return With(&ControlSpec::align, TextAlign::Right);
    }
    constexpr ControlSpec Font(const FontSpec& f) const { return With(&ControlSpec::font, f); }
    constexpr ControlSpec Colour(Rgb c) const {
        return With(&ControlSpec::colour, std::optional<Rgb>(c));
    }
    constexpr ControlSpec Names(std::string_view input) const {
        return With(&ControlSpec::names, input);
    }
    constexpr ControlSpec Masked() const { return With(&ControlSpec::masked, true); }
    constexpr ControlSpec Hidden() const { return With(&ControlSpec::hidden, true); }
};

struct LineSpec {
    std::string_view name;
    int x1;
    int y1;
    int x2;
    int y2;
};

// The 119 controls other than the lines, in design order.
std::span<const ControlSpec> ConfigFormControls();

// The ten lines.
std::span<const LineSpec> ConfigFormLines();

// The control of that name, or nullptr.
const ControlSpec* FindControlSpec(std::string_view name);

}  // namespace zcod
