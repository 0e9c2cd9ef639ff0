#include "ui/look_and_feel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <array>
#include <iterator>

#include "ui/contrast.h"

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

constexpr double kFocusMarkContrast = 3.0;

// The outline Fusion gives a focused frame (its highlightedOutline).
QColor fusionFocusOutline(const QPalette& palette) {
    QColor outline = palette.color(QPalette::Highlight).darker(125);
    constexpr int kBrightest = 160;
    if (outline.value() > kBrightest) {
        outline.setHsl(outline.hue(), outline.saturation(), kBrightest);
    }
    return outline;
}

// Fusion, with focus marks that stand out from the face around them by 3:1 on any palette.
class FocusMarkStyle : public QProxyStyle {
public:
    FocusMarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const bool pushButton = qobject_cast<const QPushButton*>(widget) != nullptr;
        if (element == PE_FrameFocusRect && !pushButton) {
            drawFocusRect(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_FrameLineEdit && (option->state & State_HasFocus)) {
            redrawFocusedOutline(*option, *painter);
        }
    }

private:
    // Fusion's is a translucent tint; this one is a solid line.
    static void drawFocusRect(const QStyleOption& option, QPainter& painter) {
        if (!(option.state & State_KeyboardFocusChange)) return;
        const QPalette& palette = option.palette;
        painter.save();
        painter.setPen(withContrast(fusionFocusOutline(palette), palette.color(QPalette::Window),
                                    kFocusMarkContrast));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    // Over Fusion's own outline, on the same path, only where that one is too faint.
    static void redrawFocusedOutline(const QStyleOption& option, QPainter& painter) {
        const QColor face = option.palette.color(QPalette::Window);
        const QColor outline = fusionFocusOutline(option.palette);
        if (contrastRatio(outline, face) >= kFocusMarkContrast) return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(0.5, 0.5);
        painter.setPen(withContrast(outline, face, kFocusMarkContrast));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(option.rect.adjusted(0, 0, -1, -1), 2, 2);
        painter.restore();
    }
};

// Every role of every group set, so that no style's own palette takes its place.
QPalette explicitly(const QPalette& palette) {
    QPalette all;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            all.setColor(group, r, palette.color(group, r));
        }
    }
    return all;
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
    QApplication::setStyle(new FocusMarkStyle);
    if (QApplication::palette() != chosen) QApplication::setPalette(explicitly(chosen));
}

QFont designFont(const FontDesign& design) {
    QFont font(toQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    return font;
}

QIcon programIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

}  // namespace zcod
