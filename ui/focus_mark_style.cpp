#include "ui/focus_mark_style.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/contrast.h"
#include "ui/push_button.h"

namespace zcod {
namespace {

// The outline Fusion gives a focused frame (its highlightedOutline).
QColor fusionFocusOutline(const QPalette& palette) {
    QColor outline = palette.color(QPalette::Highlight).darker(125);
    constexpr int kBrightest = 160;
    if (outline.value() > kBrightest) {
        outline.setHsl(outline.hue(), outline.saturation(), kBrightest);
    }
    return outline;
}

// The outline Fusion gives a text box, and a check box a shade lighter.
QColor fusionOutline(const QPalette& palette) {
    constexpr int kOutlineDarker = 140;
    return palette.color(QPalette::Window).darker(kOutlineDarker);
}

QColor fusionCheckBoxOutline(const QPalette& palette) {
    constexpr int kCheckBoxLighter = 110;
    return fusionOutline(palette).lighter(kCheckBoxLighter);
}

constexpr int kButtonFrameWidth = 2;
constexpr qreal kButtonFrameInset = 3;  // inside the bevel, centre of the pen
constexpr qreal kFrameRadius = 2;       // Fusion's text box frame

// A plain frame inside the bevel, standing out on light and dark faces.
void drawButtonFocusFrame(const QStyleOption& option, QPainter& painter) {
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
void drawFocusRect(const QStyleOption& option, QPainter& painter) {
    if (!option.state.testFlag(QStyle::State_KeyboardFocusChange)) return;
    const QPalette& palette = option.palette;
    painter.save();
    painter.setPen(withContrast(fusionFocusOutline(palette), palette.color(QPalette::Window),
                                kNonTextContrast));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Over Fusion's own outline, on the same path, only where that one is too faint against the
// window.
void redrawOutline(const QStyleOption& option, QPainter& painter, const QColor& outline,
                   qreal radius) {
    const QColor face = option.palette.color(QPalette::Window);
    if (contrastRatio(outline, face) >= kNonTextContrast) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0.5, 0.5);
    painter.setPen(withContrast(outline, face, kNonTextContrast));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(option.rect.adjusted(0, 0, -1, -1), radius, radius);
    painter.restore();
}

}  // namespace

FocusMarkStyle::FocusMarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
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
    const bool focused = option->state.testFlag(State_HasFocus);
    if (element == PE_FrameLineEdit) {
        const QPalette& palette = option->palette;
        redrawOutline(*option, *painter,
                      focused ? fusionFocusOutline(palette) : fusionOutline(palette), kFrameRadius);
    }
    // Fusion marks a check box's focus only when the keyboard gave it.
    if (element == PE_IndicatorCheckBox) {
        const bool marked = focused && option->state.testFlag(State_KeyboardFocusChange);
        const QPalette& palette = option->palette;
        redrawOutline(*option, *painter,
                      marked ? fusionFocusOutline(palette) : fusionCheckBoxOutline(palette), 0);
    }
}

// Fusion shows a button's focus in its bevel alone; the windows' buttons ask for a focus mark
// over it, on their whole rectangle, for any focus, also one the mouse gave.
void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && option->state.testFlag(State_HasFocus) &&
        qobject_cast<const PushButton*>(widget) != nullptr) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*option);
        proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

}  // namespace zcod
