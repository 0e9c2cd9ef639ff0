#include "ui/line_widget.h"

#include <QPainter>

namespace zcod {

LineWidget::LineWidget(QPoint from, QPoint to, QWidget* parent)
    : QWidget(parent), from_(from), to_(to) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(QRect(from, to).normalized());
}

void LineWidget::paintEvent(QPaintEvent* /*event*/) {
    // Filling the one-pixel-wide widget stays crisp at every scale factor.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::WindowText));
}

}  // namespace zcod
