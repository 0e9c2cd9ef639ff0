#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
