// The main window's input controls as one ServerSettings record, found by control name: read
// for a save, written when the window loads.
#pragma once

#include <QWidget>
#include <string_view>

#include "config/server_settings.h"
#include "ui/design.h"

namespace zcod {

// A window's controls by name: the narrow view of a window that its settings are read from
// and written into.
class NamedControls {
public:
    NamedControls(const NamedControls&) = delete;
    NamedControls& operator=(const NamedControls&) = delete;

    // The control of that name, or nullptr.
    virtual QWidget* findControl(const QString& name) const = 0;

protected:
    NamedControls() = default;
    ~NamedControls() = default;
};

// The control of that name in window; every control of the settings table is there.
template <class T = QWidget>
T& controlOf(const NamedControls& window, std::string_view name) {
    return *qobject_cast<T*>(window.findControl(toQString(name)));
}

// Every input control of window into a fresh record.
ServerSettings readServerSettings(const NamedControls& window);

// The fields that have a DefaultsTable entry into window's controls, in that table's order;
// the Game Type list is refilled with GameTypeTable's names first. Auto Rate, which has no
// entry, is left as it is. Only the controls change, not window itself.
void writeServerSettings(const NamedControls& window, const ServerSettings& settings);

}  // namespace zcod
