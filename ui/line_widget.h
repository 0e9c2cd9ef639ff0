// A straight horizontal or vertical line, one logical pixel wide, in the window-text colour.
#pragma once

#include <QPoint>
#include <QWidget>

namespace zcod {

class LineWidget : public QWidget {
    Q_OBJECT

public:
    // End points in the parent's logical pixels, both drawn.
    LineWidget(QPoint from, QPoint to, QWidget* parent);

    QPoint from() const { return from_; }
    QPoint to() const { return to_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from_;
    QPoint to_;
};

}  // namespace zcod
