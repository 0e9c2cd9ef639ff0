// Where the benchmark clicks, from the windows' design tables: the centres of the splash's
// "Enough Lets Go !" and of the main window's SAVE, in window pixels, as shell assignments:
//   about_go=X,Y save=X,Y
#include <QRect>
#include <cstdio>
#include <span>
#include <string_view>

#include "ui/about_layout.h"
#include "ui/config_form_layout.h"
#include "ui/design.h"

namespace {

template <class Design>
QPoint centreOf(std::span<const Design> controls, std::string_view name) {
    for (const Design& design : controls) {
        if (design.name == name) return zcod::pixelRect(design).center();
    }
    return {-1, -1};
}

}  // namespace

int main() {
    const QPoint go = centreOf(zcod::aboutControls(), "Command1");
    const QPoint save = centreOf(zcod::configFormControls(), "Command2");
    std::printf("about_go=%d,%d save=%d,%d\n", go.x(), go.y(), save.x(), save.y());
    return go.x() < 0 || save.x() < 0 ? 1 : 0;
}
