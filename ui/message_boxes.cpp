/*
 * Forwards warnings to QMessageBox, whose static call blocks until the box is closed; the
 * factory's caller owns the object.
 */
#include "ui/message_boxes.h"

#include <QMessageBox>

namespace zcod {
namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::warning(parent, title, text);
    }
};

}  // namespace

std::unique_ptr<MessageBoxes> MakeQtMessageBoxes() {
    return std::make_unique<QtMessageBoxes>();
}

}  // namespace zcod
