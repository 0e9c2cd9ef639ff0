// A one-line text box that never takes a line break: a pasted, dropped or input-method text
// keeps only its first line. It keeps its selection when the focus leaves, showing it only
// while it has the focus.
#pragma once

#include <QLineEdit>

namespace zcod {

// The text up to the first CR, LF or NUL.
QString firstLine(const QString& text);

class SingleLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    Q_SLOT void selectAllAfterFocus();  // queued by name from focusInEvent
    void keepFirstLineOfEdit(const QString& now);
    void showSelection(bool shown);
    void redrawFocusMark();

    QString before_;  // the text before the latest change
    bool edited_ = false;
};

}  // namespace zcod
