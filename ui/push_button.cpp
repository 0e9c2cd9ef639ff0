#include "ui/push_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace zcod {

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
    // application's, which a right-to-left language's catalogue turns. The style adds the
    // focus frame.
    QStylePainter bevel(this);
    bevel.setLayoutDirection(layoutDirection());
    QStyleOptionButton option;
    initStyleOption(&option);
    bevel.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace zcod
