#include "ui/look_and_feel.h"

#include <QApplication>
#include <QEvent>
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

constexpr double kToolTipContrast = 4.5;
constexpr qsizetype kReadableLine = 70;  // characters

constexpr std::array kGroups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The tooltip colours of palette where they read and are no light tip in a dark window; else
// the window's own. Qt's GTK theme, for one, keeps Fusion's pale yellow in a dark theme.
QPalette withReadableToolTips(QPalette palette) {
    const QColor base = palette.color(QPalette::Active, QPalette::ToolTipBase);
    const QColor text = palette.color(QPalette::Active, QPalette::ToolTipText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor windowText = palette.color(QPalette::Active, QPalette::WindowText);
    const bool lightTipInDarkWindow = isDarkOn(window, windowText) && !isDarkOn(base, text);
    if (contrastRatio(base, text) >= kToolTipContrast && !lightTipInDarkWindow) return palette;
    // A tooltip is no active window, but its text is read as if it were.
    for (const QPalette::ColorGroup group : kGroups) {
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, windowText);
    }
    return palette;
}

// Keeps the tooltips readable when the desktop changes the palette at run time.
class ToolTipColours : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            const QPalette readable = withReadableToolTips(QApplication::palette());
            if (readable != QApplication::palette()) QApplication::setPalette(readable);
        }
        return QObject::eventFilter(watched, event);
    }
};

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
    const QPalette readable = withReadableToolTips(QApplication::palette());
    if (readable != QApplication::palette()) QApplication::setPalette(readable);
    qApp->installEventFilter(new ToolTipColours(qApp));
}

QFont designFont(const FontDesign& design) {
    QFont font(toQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    setDesignHinting(font);
    return font;
}

QString toolTipText(const QString& plain) {
    QString wrapped;
    qsizetype lineLength = 0;
    for (const QStringView word : QStringView(plain).split(u' ', Qt::SkipEmptyParts)) {
        if (lineLength > 0 && lineLength + 1 + word.size() > kReadableLine) {
            wrapped += u'\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += u' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
    }
    return wrapped;
}

QIcon programIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

}  // namespace zcod
