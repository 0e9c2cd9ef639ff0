#include "config/target_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): nanosleep is POSIX's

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
int openAndLock(LockedTarget& t) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    t.fd = UniqueFd(openAt(t.folder.get(), t.name, kFlags));
    return t.fd.valid() ? lockNow(t.fd.get()) : errno;
}

// Whether t.fd, locked, is still the file the name holds.
int checkStillNamed(LockedTarget& t, bool& named) {
    struct stat now {};
    if (::fstat(t.fd.get(), &t.st) != 0) return errno;
    named = ::fstatat(t.folder.get(), t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == t.st.st_dev && now.st_ino == t.st.st_ino;
    // Opened O_NONBLOCK so as not to wait on a lease, it blocks from now on, as writes should.
    return !named || ::fcntl(t.fd.get(), F_SETFL, 0) == 0 ? 0 : errno;
}

}  // namespace

int lockTarget(LockedTarget& t) {
    int busy = 0;
    int vanished = 0;  // a replace through FUSE leaves the name empty for a moment
    for (int replaced = 0; replaced < kMaxReplacements;) {
        const int e = openAndLock(t);
        if (e == EWOULDBLOCK) {
            if (pauseAgain(busy)) continue;
            return kInUse;
        }
        if (e == ENOENT) {
            if (pauseAgain(vanished)) continue;
            t.fd = UniqueFd();
            return 0;
        }
        if (e != 0) return e == ELOOP ? kReplacedMeanwhile : e;
        bool named = false;
        if (const int checked = checkStillNamed(t, named)) return checked;
        if (named) return 0;
        ++replaced;
    }
    return EAGAIN;
}

}  // namespace zcod
