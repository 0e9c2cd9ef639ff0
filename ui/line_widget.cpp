#include "ui/line_widget.h"

#include <QPainter>

namespace zcod {

LineWidget::LineWidget(QPoint from, QPoint to, QWidget* parent)
    : QWidget(parent), from_(from), to_(to) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The box of both end pixels: QRect(from, to).normalized() drops them when from lies
    // right of or below to.
    setGeometry(QRect(from, QSize(1, 1)).united(QRect(to, QSize(1, 1))));
}

void LineWidget::paintEvent(QPaintEvent* /*event*/) {
    // Filling the one-pixel-wide widget stays crisp at every scale factor.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::WindowText));
}

}  // namespace zcod
