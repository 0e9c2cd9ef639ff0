// Owning a file descriptor, and the system calls the save makes through one, each retried
// when a signal interrupts it.
#pragma once

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigset_t is POSIX's
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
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

std::string errorText(int error);

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// folder is a descriptor, or AT_FDCWD for a path of its own.
int openAt(int folder, const std::string& name, int flags, mode_t mode = 0);

// 0, or the error of the first call that failed.
int writeAll(int fd, std::string_view bytes);
int writeAllAt(int fd, std::string_view bytes, off_t offset);

// Up to size bytes at offset into buffer; the count read (fewer at the end of the file), or
// -1 and errno.
ssize_t readAt(int fd, char* buffer, std::size_t size, off_t offset);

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

// Copies size bytes from one file to another, a bounded piece at a time.
int copyBytes(int from, int to, std::size_t size);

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
