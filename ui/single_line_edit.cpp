#include "ui/single_line_edit.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <algorithm>
#include <utility>

namespace zcod {
namespace {

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}

qsizetype lineBreaks(const QString& text) {
    return std::count_if(text.cbegin(), text.cend(), isLineBreak);
}

}  // namespace

QString firstLine(const QString& text) {
    const auto* const end = std::find_if(text.cbegin(), text.cend(), isLineBreak);
    return text.first(end - text.cbegin());
}

SingleLineEdit::SingleLineEdit(QWidget* parent) : QLineEdit(parent) {
    // Qt's own paste (keys, context menu, middle click) reads the clipboard itself; the edit
    // it makes is cut back below. Qt signals an edit before the change it makes.
    connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(this, &QLineEdit::textChanged, this, &SingleLineEdit::keepFirstLineOfEdit);
}

void SingleLineEdit::keepFirstLineOfEdit(const QString& now) {
    const bool edited = std::exchange(edited_, false);
    const QString before = std::exchange(before_, now);
    if (!edited || lineBreaks(now) <= lineBreaks(before)) return;

    // The edit put its text between the unchanged start and the cursor.
    const qsizetype end = cursorPosition();
    const qsizetype start =
        std::mismatch(before.cbegin(), before.cend(), now.cbegin(), now.cbegin() + end).second -
        now.cbegin();
    const QString kept = now.left(start) + firstLine(now.mid(start, end - start)) + now.mid(end);

    // Undo the edit and make it again with the first line, so the undo steps stay Qt's own.
    // A masked box only clears on undo, and an edit joined to the one before undoes both:
    // then the edit is made again on the text without it.
    undo();
    if (text() != before) {
        setText(now.left(start) + now.mid(end));
        setCursorPosition(static_cast<int>(start));
    }
    const qsizetype at = hasSelectedText() ? selectionStart() : cursorPosition();
    insert(kept.mid(at, kept.size() - text().size() + selectedText().size()));
}

// Qt drops the selection as the focus leaves a box, and a screen reader then says "Text
// unselected." of the box the user has just left, at every Tab. Like the edit boxes of a window
// that loses the focus, this one keeps its selection, as Qt does for a window left, and shows it
// only while it has the focus. Tab still selects the whole text of a box that holds none.
void SingleLineEdit::focusInEvent(QFocusEvent* event) {
    showSelection(true);
    redrawFocusMark();
    const Qt::FocusReason reason = event->reason();
    const bool selectsAll = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::ShortcutFocusReason) &&
                            inputMask().isEmpty() && !hasSelectedText();
    if (!selectsAll) {
        QLineEdit::focusInEvent(event);
        return;
    }
    // Qt selects in the focus-in event, which comes before it tells a screen reader of the
    // focus: Orca would say the value and "selected" before the box's name. Selected just
    // after, the selection is in place when Orca presents the box, and its event then says
    // nothing new.
    QFocusEvent unselected(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&unselected);
    QMetaObject::invokeMethod(this, "selectAllAfterFocus", Qt::QueuedConnection);
}

void SingleLineEdit::selectAllAfterFocus() {
    if (hasFocus() && !hasSelectedText()) selectAll();
}

void SingleLineEdit::focusOutEvent(QFocusEvent* event) {
    QFocusEvent kept(event->type(), Qt::ActiveWindowFocusReason);
    QLineEdit::focusOutEvent(&kept);
    showSelection(false);
    redrawFocusMark();
}

// A combo box whose focus this box takes draws the focus mark around it.
void SingleLineEdit::redrawFocusMark() {
    QWidget* around = parentWidget();
    if (around != nullptr && around->focusProxy() == this) around->update();
}

// A hidden selection is drawn in the box's own colours.
void SingleLineEdit::showSelection(bool shown) {
    if (shown) {
        setPalette(QPalette());
        return;
    }
    QPalette hidden = palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        hidden.setBrush(group, QPalette::Highlight, hidden.brush(group, QPalette::Base));
        hidden.setBrush(group, QPalette::HighlightedText, hidden.brush(group, QPalette::Text));
    }
    setPalette(hidden);
}

void SingleLineEdit::dropEvent(QDropEvent* event) {
    const QMimeData* dropped = event->mimeData();
    if (dropped == nullptr || !dropped->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // Let Qt place the text and handle move and copy; only the text itself is cut short.
    QMimeData shortText;
    shortText.setText(firstLine(dropped->text()));
    QDropEvent shortened(event->position(), event->possibleActions(), &shortText, event->buttons(),
                         event->modifiers(), event->type());
    shortened.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&shortened);
    event->setDropAction(shortened.dropAction());
    event->setAccepted(shortened.isAccepted());
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit == firstLine(commit)) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent shortened(event->preeditString(), event->attributes());
    shortened.setCommitString(firstLine(commit), event->replacementStart(),
                              event->replacementLength());
    QLineEdit::inputMethodEvent(&shortened);
    event->setAccepted(shortened.isAccepted());
}

}  // namespace zcod
