#include "ui/look_and_feel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "ui/accessibility.h"

// Compiled in: reading an image file would load every image plugin at start-up.
#include "ui/icons/zedevi-cod.xpm"

namespace zcod {

namespace {

struct FaceStandIn {
    QLatin1StringView face;
    QLatin1StringView standIn;
};

// The design's faces that Linux lacks. "Metal On Metal" is left to the font system's own
// substitute.
constexpr std::array kStandIns{
    FaceStandIn{kClassicFace, kClassicFaceStandIn},
    // Liberation Sans has Arial's metrics (Debian fonts-liberation2).
    FaceStandIn{QLatin1StringView("Arial"), QLatin1StringView("Liberation Sans")},
};

// Relative luminance of an sRGB colour.
double Luminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

// colour moved a step out of 255 towards target.
QColor Mixed(const QColor& colour, const QColor& target, int step) {
    const auto channel = [step](int from, int to) {
        return from + static_cast<int>(std::lround((to - from) * step / 255.0));
    };
    return {channel(colour.red(), target.red()), channel(colour.green(), target.green()),
            channel(colour.blue(), target.blue())};
}

constexpr double kLargeTextContrast = 3.0;
constexpr double kTextContrast = 4.5;
constexpr double kLargePoints = 18;
constexpr double kLargeBoldPoints = 14;
// The luminance at which white and black text have the same contrast.
constexpr double kMidLuminance = 0.179;

}  // namespace

void InstallLookAndFeel() {
    InstallAccessibility();
    for (const FaceStandIn& pair : kStandIns) {
        if (QFont::substitute(pair.face) != pair.standIn) {
            QFont::insertSubstitution(pair.face, pair.standIn);
        }
    }
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
}

QFont DesignFont(const FontDesign& design) {
    QFont font(ToQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    return font;
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon ProgramIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    const auto [dark, light] = std::minmax(la, lb);
    return (light + 0.05) / (dark + 0.05);
}

double MinimumContrast(const FontDesign& font) {
    const bool large =
        font.points >= kLargePoints || (font.bold && font.points >= kLargeBoldPoints);
    return large ? kLargeTextContrast : kTextContrast;
}

bool IsDarkPalette(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Window)) <
           Luminance(palette.color(QPalette::WindowText));
}

QColor WithContrast(const QColor& colour, const QColor& background, double minimumRatio) {
    const QColor target = Luminance(background) < kMidLuminance ? Qt::white : Qt::black;
    for (int step = 0; step < 255; ++step) {
        const QColor mixed = Mixed(colour, target, step);
        if (ContrastRatio(mixed, background) >= minimumRatio) return mixed;
    }
    return target;
}

void ShowInDesignColour(QWidget& widget, Rgb designed, const FontDesign& font,
                        const QPalette& window) {
    QColor colour(designed.red, designed.green, designed.blue);
    if (IsDarkPalette(window)) {
        colour = WithContrast(colour, window.color(QPalette::Window), MinimumContrast(font));
    }
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

}  // namespace zcod
