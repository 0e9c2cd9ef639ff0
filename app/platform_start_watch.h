// Qt ends with an abort and a core dump when its platform plug-in cannot start: no display
// given, or one that cannot be reached. The watch turns that into one line and status 1.
#pragma once

#include <QtGlobal>
#include <string_view>

namespace zcod {

// The line printed when no display was given at all.
inline constexpr std::string_view kNoDisplayMessage =
    "zedevi-cod needs a graphical desktop: no display to open its windows on (DISPLAY or "
    "WAYLAND_DISPLAY).";

// Holds Qt's messages from its construction, which comes right before QApplication's, until
// finish(). If Qt gives up on its platform meanwhile, prints one line naming the display that
// was given (a -display argument, else DISPLAY and WAYLAND_DISPLAY; kNoDisplayMessage when
// none was) and exits with status 1. Otherwise finish() passes the held messages on.
class PlatformStartWatch {
public:
    PlatformStartWatch(int argc, char* const* argv);
    ~PlatformStartWatch();
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;

    // Ends the watch: the platform started. Also done on destruction.
    void finish();

private:
    QtMessageHandler previous_ = nullptr;  // put back by finish()
};

}  // namespace zcod
