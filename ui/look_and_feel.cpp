#include "ui/look_and_feel.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <array>
#include <iterator>

#include "ui/contrast.h"
#include "ui/push_button.h"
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

// The outline Fusion gives a focused frame (its highlightedOutline).
QColor fusionFocusOutline(const QPalette& palette) {
    QColor outline = palette.color(QPalette::Highlight).darker(125);
    constexpr int kBrightest = 160;
    if (outline.value() > kBrightest) {
        outline.setHsl(outline.hue(), outline.saturation(), kBrightest);
    }
    return outline;
}

// Fusion, with every focus mark standing out from the face around it by kNonTextContrast on
// any palette: the windows' buttons, text boxes, check boxes and the rest.
class FocusMarkStyle : public QProxyStyle {
public:
    FocusMarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect && qobject_cast<const PushButton*>(widget) != nullptr) {
            drawButtonFocusFrame(*option, *painter);
            return;
        }
        // Qt's own buttons, those of its dialogs, keep Fusion's mark.
        const bool pushButton = qobject_cast<const QPushButton*>(widget) != nullptr;
        if (element == PE_FrameFocusRect && !pushButton) {
            drawFocusRect(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_FrameLineEdit && option->state.testFlag(State_HasFocus)) {
            redrawFocusedOutline(*option, *painter, kFrameRadius);
        }
        if (element == PE_IndicatorCheckBox && option->state.testFlag(State_HasFocus) &&
            option->state.testFlag(State_KeyboardFocusChange)) {
            redrawFocusedOutline(*option, *painter, 0);
        }
    }

    // Fusion shows a button's focus in its bevel alone; the windows' buttons ask for a focus
    // mark over it, on their whole rectangle, for any focus, also one the mouse gave.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && option->state.testFlag(State_HasFocus) &&
            qobject_cast<const PushButton*>(widget) != nullptr) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*option);
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
    }

private:
    static constexpr int kButtonFrameWidth = 2;
    static constexpr qreal kButtonFrameInset = 3;  // inside the bevel, centre of the pen

    // A plain frame inside the bevel, standing out on light and dark faces.
    static void drawButtonFocusFrame(const QStyleOption& option, QPainter& painter) {
        const QPalette& palette = option.palette;
        QPen pen(withContrast(palette.color(QPalette::Highlight), palette.color(QPalette::Button),
                              kNonTextContrast),
                 kButtonFrameWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(option.rect)
                             .adjusted(kButtonFrameInset, kButtonFrameInset, -kButtonFrameInset,
                                       -kButtonFrameInset));
        painter.restore();
    }

    // Fusion's is a translucent tint; this one is a solid line.
    static void drawFocusRect(const QStyleOption& option, QPainter& painter) {
        if (!option.state.testFlag(State_KeyboardFocusChange)) return;
        const QPalette& palette = option.palette;
        painter.save();
        painter.setPen(withContrast(fusionFocusOutline(palette), palette.color(QPalette::Window),
                                    kNonTextContrast));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    static constexpr qreal kFrameRadius = 2;  // Fusion's text box frame

    // Over Fusion's own outline, on the same path, only where that one is too faint.
    static void redrawFocusedOutline(const QStyleOption& option, QPainter& painter, qreal radius) {
        const QColor face = option.palette.color(QPalette::Window);
        const QColor outline = fusionFocusOutline(option.palette);
        if (contrastRatio(outline, face) >= kNonTextContrast) return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(0.5, 0.5);
        painter.setPen(withContrast(outline, face, kNonTextContrast));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(option.rect.adjusted(0, 0, -1, -1), radius, radius);
        painter.restore();
    }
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
