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
#include <utility>

namespace zcod {
namespace {

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}

// Qt's standard menu names no action; its Paste is the one that shows the Paste shortcut,
// whatever the language of its text.
bool IsPasteAction(const QAction* action) {
    const QString shortcut = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    return action->objectName() == u"edit-paste" || action->text().endsWith(u'\t' + shortcut);
}

}  // namespace

QString FirstLine(const QString& text) {
    const auto* const end = std::find_if(text.cbegin(), text.cend(), IsLineBreak);
    return text.first(end - text.cbegin());
}

SingleLineEdit::SingleLineEdit(QWidget* parent) : QLineEdit(parent) {
    // Paste, drop and input methods are handled below; this catches any other way an edit
    // brings a line break. Qt signals an edit before the change it makes, so the change
    // can tell what the edit inserted.
    connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(this, &QLineEdit::textChanged, this, &SingleLineEdit::keepFirstLineOfEdit);
}

void SingleLineEdit::pasteFirstLine() {
    insertFirstLine(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void SingleLineEdit::insertFirstLine(const QString& text) {
    if (isReadOnly()) return;
    insert(FirstLine(text));
}

void SingleLineEdit::keepFirstLineOfEdit(const QString& now) {
    const bool edited = std::exchange(edited_, false);
    const QString before = std::exchange(before_, now);
    if (!edited || std::none_of(now.cbegin(), now.cend(), IsLineBreak)) return;

    // What the edit put between the unchanged start and end, cut at its first break.
    const qsizetype common = std::min(before.size(), now.size());
    qsizetype start = 0;
    while (start < common && before[start] == now[start]) ++start;
    qsizetype end = 0;
    while (end < common - start && before[before.size() - 1 - end] == now[now.size() - 1 - end]) {
        ++end;
    }
    const QString inserted = FirstLine(now.mid(start, now.size() - start - end));
    const QString kept = now.left(start) + inserted + now.right(end);
    if (kept == now) return;  // the break was there before the edit
    setText(kept);
    setCursorPosition(static_cast<int>(start + inserted.size()));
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
    const QList<QAction*> actions = menu->actions();
    const auto paste = std::find_if(actions.cbegin(), actions.cend(), IsPasteAction);
    if (paste != actions.cend()) {
        (*paste)->disconnect();
        connect(*paste, &QAction::triggered, this, &SingleLineEdit::pasteFirstLine);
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
