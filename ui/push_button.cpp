#include "ui/push_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/contrast.h"

namespace zcod {
namespace {

// Fusion's own focus frame is a faint line; this one stands out on light and dark faces.
constexpr double kFocusFrameContrast = 3.0;
constexpr int kFocusFrameWidth = 2;
constexpr qreal kFocusFrameInset = 3;  // inside the bevel, centre of the pen

}  // namespace

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    // QPushButton only takes Enter when it is a default button; this one takes it when focused.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PushButton::paintEvent(QPaintEvent* /*event*/) {
    // As QPushButton draws itself, but in the button's direction: a painter takes the
    // application's, which a right-to-left language's catalogue turns.
    QStylePainter bevel(this);
    bevel.setLayoutDirection(layoutDirection());
    QStyleOptionButton option;
    initStyleOption(&option);
    bevel.drawControl(QStyle::CE_PushButton, option);
    bevel.end();
    if (!hasFocus()) return;
    const QColor face = palette().color(QPalette::Button);
    QPen pen(withContrast(palette().color(QPalette::Highlight), face, kFocusFrameContrast),
             kFocusFrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    QPainter painter(this);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(kFocusFrameInset, kFocusFrameInset, -kFocusFrameInset,
                                             -kFocusFrameInset));
}

}  // namespace zcod
