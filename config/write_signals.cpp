/*
 * Blocks the write signals on construction, and on destruction consumes those that became pending
 * before restoring the caller's mask.
 */
#include "config/write_signals.h"

#include <pthread.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): timespec is POSIX's

#include "config/file_descriptor.h"

namespace zcod {

WriteSignalsHeld::WriteSignalsHeld() {
    sigemptyset(&held_);
    for (const int signal : kSignals) sigaddset(&held_, signal);
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

WriteSignalsHeld::~WriteSignalsHeld() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (const int signal : kSignals) {
        // One the caller held already stays pending for the caller.
        if (sigismember(&previous_, signal) == 1 || sigismember(&pending, signal) != 1) continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        // A zero timeout only polls, so the wait cannot hang if another thread took a process-wide
        // signal first.
        const timespec noWait{};
        retryOnInterrupt([&] { return sigtimedwait(&one, nullptr, &noWait); });
    }
    // Must come last: unblocking delivers whatever is still pending.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace zcod
