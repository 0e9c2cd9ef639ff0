// Modal message boxes behind a seam, so tests can read what would be shown.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class QWidget;

namespace zcod {

class MessageBoxes {
public:
    MessageBoxes() = default;
    Q_DISABLE_COPY_MOVE(MessageBoxes)
    virtual ~MessageBoxes() = default;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The real one: QMessageBox::warning.
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes();

}  // namespace zcod
