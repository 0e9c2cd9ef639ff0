#include "ui/control_index.h"

namespace zcod {

ControlIndex::ControlIndex(const QWidget& window) {
    for (QWidget* child : window.findChildren<QWidget*>()) {
        const QString name = child->objectName();
        // A name met again keeps its first control.
        if (!name.isEmpty() && !byName_.contains(name)) byName_.insert(name, child);
    }
}

}  // namespace zcod
