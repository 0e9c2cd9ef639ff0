// Owning a file descriptor, and the system calls the save makes through one, each retried
// when a signal interrupts it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zcod {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and gives close's error, 0 when none. On Linux the descriptor is gone even
    // after EINTR, and the data was synced before, so EINTR is no failure.
    int close();

private:
    void reset();
    int fd_ = -1;
};

// Calls call() again while it fails with EINTR; gives its last result (-1 and errno on
// failure, as the system call does).
template <class Call>
auto retryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// The system's text for an errno value, in English whatever the user's locale, as the
// sentence around it is.
std::string errorText(int error);

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// folder is a descriptor, or AT_FDCWD for a path of its own.
int openAt(int folder, const std::string& name, int flags, mode_t mode = 0);

// Opened O_NONBLOCK so as not to wait on a lease or a FIFO's reader, fd blocks from now on.
int clearNonBlocking(int fd);

// 0, or the error of the first call that failed.
int writeAll(int fd, std::string_view bytes);
int writeAllAt(int fd, std::string_view bytes, off_t offset);

// Devices and FIFOs may not support syncing; for them that is no failure.
int syncFile(int fd, bool mayBeUnsupported);

// A size limit fails before any byte changes, as the write would fail half-way: EFBIG when
// size is over RLIMIT_FSIZE, else 0.
int sizeLimitError(std::size_t size);

// Claims the blocks first, so a full disk fails before any byte changes. The size stays, so
// nothing of the reservation shows; a file system that cannot reserve just writes.
int reserveSpace(int fd, std::size_t size);

// vfat refuses a truncate to the size the file already has, so that one is not asked for.
int truncateTo(int fd, std::size_t size);

}  // namespace zcod
