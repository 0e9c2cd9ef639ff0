// A window's controls by name, from one walk of its children: the one way the windows, the
// save command and the tests find a control.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <string_view>

#include "ui/string_conversion.h"

namespace zcod {

class ControlIndex {
public:
    explicit ControlIndex(const QWidget& window);

    // The control of that name as a T, or nullptr.
    template <class T = QWidget>
    T* find(const QString& name) const {
        return qobject_cast<T*>(byName_.value(name));
    }

    // The control of that name, for a control the design tables give.
    template <class T = QWidget>
    T& get(const QString& name) const {
        return *find<T>(name);
    }
    template <class T = QWidget>
    T& get(std::string_view name) const {
        return get<T>(toQString(name));
    }

private:
    QHash<QString, QWidget*> byName_;
};

}  // namespace zcod
