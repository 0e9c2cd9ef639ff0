// Holding back the signals a write can raise, so that they come back as its error.
#pragma once

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigset_t is POSIX's

#include <array>

namespace zcod {

// Blocks SIGPIPE and SIGXFSZ on this thread while it lives, so a FIFO whose reader left or a
// file size limit fails the write with EPIPE or EFBIG instead of ending the program. One
// raised meanwhile is taken before the old mask returns; nothing process-wide changes.
class WriteSignalsHeld {
public:
    WriteSignalsHeld();
    WriteSignalsHeld(const WriteSignalsHeld&) = delete;
    WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;
    ~WriteSignalsHeld();

private:
    static constexpr std::array<int, 2> kSignals{SIGPIPE, SIGXFSZ};
    sigset_t held_{};
    sigset_t previous_{};
};

}  // namespace zcod
