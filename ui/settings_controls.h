// The main window's input controls as one ServerSettings record, found by control name: read
// for a save, written when the window loads.
#pragma once

#include <QHash>
#include <QWidget>
#include <string_view>

#include "config/server_settings.h"
#include "ui/string_conversion.h"

namespace zcod {

// The control of that name in window; every control of the settings table is there.
template <class T = QWidget>
T& controlOf(const QWidget& window, std::string_view name) {
    return *window.findChild<T*>(toQString(name));
}

// A window's named controls, by name, from one walk of its children: for a pass over many
// controls, where a findChild each would walk every child again.
class ControlIndex {
public:
    explicit ControlIndex(const QWidget& window);

    // The control of that name; every control of the settings table is there.
    template <class T = QWidget>
    T& get(const QString& name) const {
        return *qobject_cast<T*>(byName_.value(name));
    }
    template <class T = QWidget>
    T& get(std::string_view name) const {
        return get<T>(toQString(name));
    }

private:
    QHash<QString, QWidget*> byName_;
};

// Every input control of window into a fresh record.
ServerSettings readServerSettings(const QWidget& window);

// The fields that have a DefaultsTable entry into window's controls, in that table's order;
// the Game Type list is refilled with GameTypeTable's names first. Auto Rate, which has no
// entry, is left as it is. Only the controls change, not window itself.
void writeServerSettings(const QWidget& window, const ServerSettings& settings);

}  // namespace zcod
