#include "ui/look_and_feel.h"

#include <QApplication>
#include <array>
#include <iterator>

#include "ui/focus_mark_style.h"
#include "ui/string_conversion.h"
#include "ui/tool_tips.h"

// Compiled in: reading an image file would load every image plugin at start-up.
#include "ui/icons/zedevi-cod.xpm"

namespace zcod {

namespace {

struct FaceStandIn {
    QLatin1StringView face;
    QLatin1StringView standIn;
};

// The design's faces that Linux lacks, each pinned to a face of the package's own fonts:
// fontconfig's substitute for a face it lacks depends on the language and the fonts installed.
constexpr std::array kStandIns{
    FaceStandIn{kClassicFace, kClassicFaceStandIn},
    // Liberation Sans has Arial's metrics (Debian fonts-liberation2).
    FaceStandIn{QLatin1StringView("Arial"), QLatin1StringView("Liberation Sans")},
    // The splash's series face, a display face no system has: Liberation Sans Regular.
    FaceStandIn{QLatin1StringView("Metal On Metal"), QLatin1StringView("Liberation Sans")},
};

constexpr std::array kGroups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Every role of every group set, so that no style's own palette takes its place.
QPalette explicitly(const QPalette& palette) {
    QPalette all;
    for (const QPalette::ColorGroup group : kGroups) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            all.setColor(group, r, palette.color(group, r));
        }
    }
    return all;
}

// The boxes are measured with light hinting, Debian's default: full hinting rounds every
// advance up and wraps the splash's notes onto a third line. Scaled screens keep Qt's own
// choice, no hinting.
void setDesignHinting(QFont& font) {
    const bool scaled = qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
    font.setHintingPreference(scaled ? QFont::PreferNoHinting : QFont::PreferVerticalHinting);
}

}  // namespace

void installLookAndFeel() {
    for (const FaceStandIn& pair : kStandIns) {
        if (QFont::substitute(pair.face) != pair.standIn) {
            QFont::insertSubstitution(pair.face, pair.standIn);
        }
    }
    if (dynamic_cast<const FocusMarkStyle*>(QApplication::style()) != nullptr) return;
    // The layout needs Fusion's metrics, but the colours are the ones the user chose, through
    // a style (-style, QT_STYLE_OVERRIDE) or the platform theme.
    const QPalette chosen = QApplication::palette();
    // QApplication owns its style; the analyser cannot see it.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    QApplication::setStyle(new FocusMarkStyle);
    if (QApplication::palette() != chosen) QApplication::setPalette(explicitly(chosen));
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
    keepToolTipsReadable();
}

QFont designFont(const FontDesign& design) {
    QFont font(toQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    setDesignHinting(font);
    return font;
}

QIcon programIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

}  // namespace zcod
