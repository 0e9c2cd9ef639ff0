// A one-line text box that never takes a line break: a pasted or dropped multi-line text
// keeps only its first line.
#pragma once

#include <QLineEdit>

namespace zcod {

// The text up to the first CR, LF or NUL.
QString FirstLine(const QString& text);

class SingleLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* parent = nullptr);

    // Inserts the first line of the clipboard at the cursor, as Paste would.
    void pasteFirstLine();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void insertFirstLine(const QString& text);
    void keepFirstLineOfEdit(const QString& now);

    QString before_;  // the text before the latest change
    bool edited_ = false;
};

}  // namespace zcod
