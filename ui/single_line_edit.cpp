#include "ui/single_line_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace zcod {
namespace {

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}

}  // namespace

QString FirstLine(const QString& text) {
    const auto end = std::find_if(text.cbegin(), text.cend(), IsLineBreak);
    return text.first(end - text.cbegin());
}

SingleLineEdit::SingleLineEdit(QWidget* parent) : QLineEdit(parent) {
    // Every route above is covered; this catches one Qt may add, keeping all typed text.
    connect(this, &QLineEdit::textEdited, this, &SingleLineEdit::dropLineBreaks);
}

void SingleLineEdit::pasteFirstLine() {
    insertFirstLine(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void SingleLineEdit::insertFirstLine(const QString& text) {
    if (isReadOnly()) return;
    insert(FirstLine(text));
}

void SingleLineEdit::dropLineBreaks() {
    QString cleaned = text();
    if (std::none_of(cleaned.cbegin(), cleaned.cend(), IsLineBreak)) return;
    const int cursor = cursorPosition();
    cleaned.removeIf(IsLineBreak);
    setText(cleaned);
    setCursorPosition(std::min(cursor, static_cast<int>(cleaned.size())));
}

void SingleLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        pasteFirstLine();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this, &SingleLineEdit::pasteFirstLine);
    }
    menu->popup(event->globalPos());
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
        deselect();
        insertFirstLine(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SingleLineEdit::dropEvent(QDropEvent* event) {
    const QMimeData* dropped = event->mimeData();
    if (dropped == nullptr || !dropped->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // Let Qt place the text and handle move and copy; only the text itself is cut short.
    QMimeData firstLine;
    firstLine.setText(FirstLine(dropped->text()));
    QDropEvent shortened(event->position(), event->possibleActions(), &firstLine, event->buttons(),
                         event->modifiers(), event->type());
    shortened.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&shortened);
    event->setDropAction(shortened.dropAction());
    event->setAccepted(shortened.isAccepted());
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit == FirstLine(commit)) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent shortened(event->preeditString(), event->attributes());
    shortened.setCommitString(FirstLine(commit), event->replacementStart(),
                              event->replacementLength());
    QLineEdit::inputMethodEvent(&shortened);
    event->setAccepted(shortened.isAccepted());
}

}  // namespace zcod
