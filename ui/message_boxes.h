// Modal message boxes behind a seam, so tests can read what would be shown.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace zcod {

class MessageBoxes {
public:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    MessageBoxes(MessageBoxes&&) = delete;
    MessageBoxes& operator=(MessageBoxes&&) = delete;
    virtual ~MessageBoxes() = default;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The real one: QMessageBox::warning.
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes();

}  // namespace zcod
