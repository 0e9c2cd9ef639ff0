// The main window's design: every control with its place in twips, and the lines.
// Plain data, walked once by ConfigForm to build the window; the inputs' captions are the
// settings table's.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ui/design.h"

namespace zcod {

inline constexpr int kFormClientWidth = 10875;
inline constexpr int kFormClientHeight = 7935;

enum class TextAlign { Left, Centre, Right };

struct ControlDesign {
    std::string_view name;
    ControlKind kind;
    // Empty for text boxes and the drop-down. The labels of inputs and the check boxes take
    // theirs from the settings table.
    std::string_view caption;
    int left;
    int top;
    int width;
    int height;
    int tabIndex;
    TextAlign align = TextAlign::Left;
    FontDesign font = kFormFont;
    std::optional<Rgb> colour;  // none: the system's text colour
    std::string_view buddy;     // for a label: the input it names (Qt's buddy)
    bool masked = false;
    bool hidden = false;

private:
    // Defined ahead of its callers: clang leaves it undefined for the constexpr table
    // otherwise (GCC does not mind).
    template <class M, class V>
    constexpr ControlDesign with(M ControlDesign::*member, V value) const {
        ControlDesign copy = *this;
        copy.*member = value;
        return copy;
    }

public:
    constexpr ControlDesign centred() const {
        return with(&ControlDesign::align, TextAlign::Centre);
    }
    constexpr ControlDesign rightAligned() const {
        return with(&ControlDesign::align, TextAlign::Right);
    }
    constexpr ControlDesign withFont(const FontDesign& f) const {
        return with(&ControlDesign::font, f);
    }
    constexpr ControlDesign withColour(Rgb c) const {
        return with(&ControlDesign::colour, std::optional<Rgb>(c));
    }
    constexpr ControlDesign withBuddy(std::string_view input) const {
        return with(&ControlDesign::buddy, input);
    }
    constexpr ControlDesign asMasked() const { return with(&ControlDesign::masked, true); }
    constexpr ControlDesign asHidden() const { return with(&ControlDesign::hidden, true); }
};

struct LineDesign {
    std::string_view name;
    int x1;
    int y1;
    int x2;
    int y2;
};

// The 119 controls other than the lines, in design order, every caption filled in.
std::span<const ControlDesign> configFormControls();

// The ten lines.
std::span<const LineDesign> configFormLines();

}  // namespace zcod
