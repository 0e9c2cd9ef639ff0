// What the windows tell a screen reader beyond Qt's defaults: both windows are frames, the
// decorative lines are left out, the Game Type box keeps its name whatever its text, a text
// box's value is read whole, and a group of controls under one heading is a group named by it.
#pragma once

#include <QComboBox>
#include <QWidget>

namespace zcod {

// An invisible container of the controls under one heading; it draws nothing, so the
// controls look exactly as they would without it.
class ControlGroup : public QWidget {
    Q_OBJECT

public:
    ControlGroup(const QString& heading, const QRect& geometry, QWidget* parent);
};

// A combo box that a screen reader names by its accessibleName(), not by its current text.
class NamedComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
};

// Registers the accessible interfaces above with Qt; calling it again changes nothing.
void installAccessibility();

}  // namespace zcod
