#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QList>

#include "ui/line_widget.h"

namespace zcod {
namespace {

// A top-level window as a frame, without its decorative lines and never-shown controls.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(childWidgets().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> widgets = childWidgets();
        if (index < 0 || index >= widgets.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(widgets.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        return static_cast<int>(childWidgets().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> childWidgets() const {
        QList<QWidget*> told;
        for (QWidget* control : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const bool line = qobject_cast<LineWidget*>(control) != nullptr;
            if (!control->isWindow() && !control->isHidden() && !line) told.append(control);
        }
        return told;
    }
};

// Qt names an editable combo box on Linux by its text; this one keeps its label's name.
class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }

    void doAction(const QString& name) override {
        if (name == showMenuAction()) {
            combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* combo() const { return qobject_cast<QComboBox*>(object()); }
};

// A text box as a screen reader reads it: Qt's QAccessibleLineEdit, which is private and cannot
// be derived from, written again on the public API. Three members differ from Qt's:
// - attributes: Qt's reports every run as empty ([i, i]), and Orca builds the spoken line from
//   the runs, so the last character went unheard; here one run spans the whole text.
// - characterRect: Qt's reads the box's private text control; this one moves the caret's
//   rectangle to the offset.
// - relations: Qt keeps every label; here a label names its box only where its text is the
//   box's name (the game types' boxes share their labels' texts).
// The rest does what Qt's does for these boxes, which are never read-only and take no
// validator: a masked box gives no text. Once Qt's attributes gives one run (accessibility_test's
// run check, Orca hearing the last character), the factory can leave the boxes to Qt, and only
// relations needs a home of its own.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit TextBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        // A combo box's text box has the focus (see config_form.cpp) and a reader presents it
        // under the combo's name: the combo's description is the box's to tell.
        const auto* combo = qobject_cast<const QComboBox*>(box()->parentWidget());
        if (t == QAccessible::Description && combo != nullptr && combo->lineEdit() == box()) {
            return combo->accessibleDescription();
        }
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        if (!masked()) return box()->text();
        return {box()->text().size(), QChar(u'*')};
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            box()->setText(text);
        } else {
            QAccessibleWidget::setText(t, text);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = box()->isReadOnly();
        state.editable = !box()->isReadOnly();
        state.passwordEdit = masked();
        state.selectableText = true;
        return state;
    }

    // A label names its box only where its text is the box's name: the boxes of the game
    // types share their labels' texts, and a reader would speak the label, not the name.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        found.removeIf([this](const auto& relation) {
            const auto* label = qobject_cast<const QLabel*>(relation.first->object());
            if (relation.second != QAccessible::Label || label == nullptr) return false;
            QString caption = label->text();
            if (caption.endsWith(u':')) caption.chop(1);
            return caption != box()->accessibleName();
        });
        return found;
    }

    // Text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !box()->hasSelectedText()) return;
        *startOffset = box()->selectionStart();
        *endOffset = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) box()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) box()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        if (masked() || startOffset > endOffset) return {};
        return box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        if (masked()) return noText(startOffset, endOffset);
        return QAccessibleTextInterface::textBeforeOffset(atCursor(offset), type, startOffset,
                                                          endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        if (masked()) return noText(startOffset, endOffset);
        return QAccessibleTextInterface::textAfterOffset(atCursor(offset), type, startOffset,
                                                         endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        if (masked()) return noText(startOffset, endOffset);
        return QAccessibleTextInterface::textAtOffset(atCursor(offset), type, startOffset,
                                                      endOffset);
    }
    // The box draws its whole text in one font and colour: one run, no attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
        } else {
            *startOffset = 0;
            *endOffset = count;
        }
        return {};
    }
    QRect characterRect(int offset) const override {
        const QString character = text(offset, offset + 1);
        if (character.isEmpty()) return {};
        // The caret's rectangle, moved from the caret to the offset.
        const QRect caret = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics(box()->font());
        const QString all = box()->text();
        const int left = caret.left() + metrics.horizontalAdvance(all.left(offset)) -
                         metrics.horizontalAdvance(all.left(box()->cursorPosition()));
        const QRect rect(left, caret.top(), metrics.horizontalAdvance(character), metrics.height());
        return rect.translated(box()->mapToGlobal(QPoint()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        box()->setCursorPosition(endIndex);
        box()->setCursorPosition(startIndex);
    }

    // Editable text interface.
    void deleteText(int startOffset, int endOffset) override {
        box()->setText(box()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        box()->setText(box()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        box()->setText(box()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QLineEdit* box() const { return qobject_cast<QLineEdit*>(object()); }
    bool masked() const { return box()->echoMode() != QLineEdit::Normal; }
    // Qt's bridge asks with offset -2 for the caret.
    int atCursor(int offset) const { return offset == -2 ? cursorPosition() : offset; }
    static QString noText(int* startOffset, int* endOffset) {
        *startOffset = *endOffset = -1;
        return {};
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    if (className == QLatin1String("zcod::ConfigForm") ||
        className == QLatin1String("zcod::About")) {
        return new WindowAccessible(widget);
    }
    if (className == QLatin1String("zcod::ControlGroup")) {
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    }
    if (className == QLatin1String("zcod::NamedComboBox")) {
        return new NamedComboAccessible(qobject_cast<QComboBox*>(widget));
    }
    if (className == QLatin1String("zcod::SingleLineEdit")) {
        return new TextBoxAccessible(qobject_cast<QLineEdit*>(widget));
    }
    return nullptr;
}

}  // namespace

ControlGroup::ControlGroup(const QString& heading, const QRect& geometry, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(heading);
    setGeometry(geometry);
}

void installAccessibility() {
    // Qt keeps a factory it already has only once.
    QAccessible::installFactory(&factory);
}

}  // namespace zcod
