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

constexpr double kLargeTextContrast = 3.0;
constexpr double kTextContrast = 4.5;
constexpr double kLargePoints = 18;
constexpr double kLargeBoldPoints = 14;
// The luminance at which white and black text have the same contrast.
constexpr double kMidLuminance = 0.179;

// The boxes are measured with light hinting, Debian's default: full hinting rounds every
// advance up and wraps the splash's notes onto a third line. Scaled screens keep Qt's own
// choice, no hinting.
void setDesignHinting(QFont& font) {
    const bool scaled = qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
    font.setHintingPreference(scaled ? QFont::PreferNoHinting : QFont::PreferVerticalHinting);
}

}  // namespace

void installLookAndFeel() {
    installAccessibility();
    for (const FaceStandIn& pair : kStandIns) {
        if (QFont::substitute(pair.face) != pair.standIn) {
            QFont::insertSubstitution(pair.face, pair.standIn);
        }
    }
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
}

QFont designFont(const FontDesign& design) {
    QFont font(toQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    setDesignHinting(font);
    return font;
}

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon programIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    const auto [dark, light] = std::minmax(la, lb);
    return (light + 0.05) / (dark + 0.05);
}

double minimumContrast(const FontDesign& font) {
    const bool large =
        font.points >= kLargePoints || (font.bold && font.points >= kLargeBoldPoints);
    return large ? kLargeTextContrast : kTextContrast;
}

bool isDarkPalette(const QPalette& palette) {
    return luminance(palette.color(QPalette::Window)) <
           luminance(palette.color(QPalette::WindowText));
}

QColor withContrast(const QColor& colour, const QColor& background, double minimumRatio) {
    const QColor target = luminance(background) < kMidLuminance ? Qt::white : Qt::black;
    for (int step = 0; step < 255; ++step) {
        const QColor candidate = mixed(colour, target, step);
        if (contrastRatio(candidate, background) >= minimumRatio) return candidate;
    }
    return target;
}

void showInDesignColour(QWidget& widget, Rgb designed, const FontDesign& font,
                        const QPalette& window) {
    QColor colour(designed.red, designed.green, designed.blue);
    if (isDarkPalette(window)) {
        colour = withContrast(colour, window.color(QPalette::Window), minimumContrast(font));
    }
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

}  // namespace zcod
