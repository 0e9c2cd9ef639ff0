#include "ui/contrast.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>

namespace zcod {

namespace {

// Relative luminance of an sRGB colour.
double luminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

// colour moved a step out of 255 towards target.
QColor mixed(const QColor& colour, const QColor& target, int step) {
    const auto channel = [step](int from, int to) {
        return from + static_cast<int>(std::lround((to - from) * step / 255.0));
    };
    return {channel(colour.red(), target.red()), channel(colour.green(), target.green()),
            channel(colour.blue(), target.blue())};
}

constexpr double kLargePoints = 18;
constexpr double kLargeBoldPoints = 14;
constexpr int kFullMix = 255;

struct Mix {
    QColor colour;
    int step = 0;  // out of kFullMix; above it when even the full mix falls short
    double ratio = 1;
};

// The least mix of colour towards target that reaches minimumRatio against background.
Mix leastMix(const QColor& colour, const QColor& target, const QColor& background,
             double minimumRatio) {
    for (int step = 0; step <= kFullMix; ++step) {
        const QColor candidate = mixed(colour, target, step);
        const double ratio = contrastRatio(candidate, background);
        if (ratio >= minimumRatio) return {candidate, step, ratio};
    }
    return {target, kFullMix + 1, contrastRatio(target, background)};
}

struct RoleColour {
    QPalette::ColorRole role;
    QRgb colour;
};

// Qt's own light palette, Fusion's, as the windows are designed on it: its faces and texts.
// Written out, since under a platform theme Fusion's standardPalette() is the theme's.
constexpr std::array kDesignedColours{
    RoleColour{QPalette::Window, 0xffefefef}, RoleColour{QPalette::WindowText, 0xff000000},
    RoleColour{QPalette::Button, 0xffefefef}, RoleColour{QPalette::ButtonText, 0xff000000}};

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    const auto [dark, light] = std::minmax(la, lb);
    return (light + 0.05) / (dark + 0.05);
}

bool isDarkOn(const QColor& background, const QColor& text) {
    return luminance(background) < luminance(text);
}

double minimumContrast(const FontDesign& font) {
    const bool large =
        font.points >= kLargePoints || (font.bold && font.points >= kLargeBoldPoints);
    return large ? kLargeTextContrast : kTextContrast;
}

bool isDesignedPalette(const QPalette& palette) {
    return std::ranges::all_of(kDesignedColours, [&](const RoleColour& designed) {
        return palette.color(QPalette::Active, designed.role).rgba() == designed.colour;
    });
}

QColor withContrast(const QColor& colour, const QColor& background, double minimumRatio) {
    const Mix lighter = leastMix(colour, Qt::white, background, minimumRatio);
    const Mix darker = leastMix(colour, Qt::black, background, minimumRatio);
    if (lighter.step != darker.step) {
        return lighter.step < darker.step ? lighter.colour : darker.colour;
    }
    return lighter.ratio >= darker.ratio ? lighter.colour : darker.colour;
}

void showInDesignColour(QWidget& widget, Rgb designed, const FontDesign& font,
                        const QPalette& window) {
    const QColor colour(designed.red, designed.green, designed.blue);
    const bool asDesigned = isDesignedPalette(window);
    QPalette palette = widget.palette();
    // A window out of focus is drawn in the inactive colours, which some themes make different.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = asDesigned
                                 ? colour
                                 : withContrast(colour, window.color(group, QPalette::Window),
                                                minimumContrast(font));
        palette.setColor(group, QPalette::WindowText, shown);
        palette.setColor(group, QPalette::ButtonText, shown);
    }
    widget.setPalette(palette);
}

}  // namespace zcod
