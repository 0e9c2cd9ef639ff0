// Where the real-window test and the benchmark click, from the windows' design tables: the
// centres of the splash's "Enough Lets Go !" and of the main window's SAVE and EXIT, in window
// pixels, as shell assignments:
//   about_go=X,Y save=X,Y exit=X,Y
#include <QRect>
#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "ui/about_layout.h"
#include "ui/config_form_layout.h"
#include "ui/design.h"

namespace {

template <class Design>
QPoint centreOf(std::span<const Design> controls, std::string_view name) {
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [name](const Design& design) { return design.name == name; });
    return found == controls.end() ? QPoint(-1, -1) : zcod::pixelRect(*found).center();
}

}  // namespace

int main() {
    const QPoint go = centreOf(zcod::aboutControls(), "Command1");
    const QPoint save = centreOf(zcod::configFormControls(), "Command2");
    const QPoint exit = centreOf(zcod::configFormControls(), "Command1");
    std::printf("about_go=%d,%d save=%d,%d exit=%d,%d\n", go.x(), go.y(), save.x(), save.y(),
                exit.x(), exit.y());
    return go.x() < 0 || save.x() < 0 || exit.x() < 0 ? 1 : 0;
}
