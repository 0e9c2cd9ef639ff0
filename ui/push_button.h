// A push button that is never a default button and that a focused press of Enter or Return
// clicks, as Space does. The look and feel's style shows its focus with a plain 2-pixel frame.
#pragma once

#include <QPushButton>

namespace zcod {

class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zcod
