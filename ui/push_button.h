// A push button that is never a default button and that a focused press of Enter or Return
// clicks, as Space does.
#pragma once

#include <QPushButton>

namespace zcod {

class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zcod
