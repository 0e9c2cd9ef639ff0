#include "config/target_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): nanosleep is POSIX's

#include "config/save_error.h"

namespace zcod {
namespace {

constexpr int kMaxReplacements = 40;

// The window waits with the save: 50 pauses of 10 ms at most.
constexpr int kBusyAttempts = 50;
constexpr timespec kBusyPause{0, 10'000'000};

// Pauses once and counts it; false once the pauses are spent.
bool pauseAgain(int& pauses) {
    if (pauses >= kBusyAttempts) return false;
    ++pauses;
    ::nanosleep(&kBusyPause, nullptr);
    return true;
}

// 0 when fd is locked exclusively or its file system has no advisory locks; else
// EWOULDBLOCK while someone else holds it.
int lockNow(int fd) {
    if (retryOnInterrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
    return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

// O_NONBLOCK makes the open fail at once with EWOULDBLOCK under another program's lease
// instead of waiting the kernel's lease-break time.
int openAndLock(SaveTarget& t) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    t.file = UniqueFd(openAt(t.folder.get(), t.name, kFlags));
    return t.file.valid() ? lockNow(t.file.get()) : errno;
}

// Whether t.file, locked, is still the file the name holds.
int checkStillNamed(SaveTarget& t, bool& named) {
    struct stat now {};
    if (::fstat(t.file.get(), &t.st) != 0) return errno;
    named = ::fstatat(t.folder.get(), t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == t.st.st_dev && now.st_ino == t.st.st_ino;
    // Opened O_NONBLOCK so as not to wait on a lease, it blocks from now on, as writes should.
    return !named || ::fcntl(t.file.get(), F_SETFL, 0) == 0 ? 0 : errno;
}

}  // namespace

std::error_code lockTarget(SaveTarget& t) {
    int busy = 0;
    int vanished = 0;  // a replace through FUSE may leave the name empty for a moment
    for (int replaced = 0; replaced < kMaxReplacements;) {
        const int e = openAndLock(t);
        if (e == EWOULDBLOCK) {
            if (pauseAgain(busy)) continue;
            return SaveError::InUse;
        }
        if (e == ENOENT) {
            if (pauseAgain(vanished)) continue;
            t.file = UniqueFd();
            t.st = {};
            return {};
        }
        if (e == ELOOP) return SaveError::ReplacedMeanwhile;
        if (e != 0) return systemError(e);
        bool named = false;
        if (const int checked = checkStillNamed(t, named)) return systemError(checked);
        if (named) return {};
        ++replaced;
    }
    return systemError(EAGAIN);
}

}  // namespace zcod
