// Owning a file descriptor, and the system calls the save makes through one, each retried
// when a signal interrupts it.
#pragma once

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
    ~UniqueFd() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and gives close's error, 0 when none. On Linux the descriptor is gone even
    // after EINTR, and the data was synced before, so EINTR is no failure.
    int close();

private:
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

// folder is a descriptor, or AT_FDCWD for a path of its own.
int openAt(int folder, const std::string& name, int flags, mode_t mode = 0);

// Writes all of bytes at offset, or where the file stands for offset -1 (a FIFO); 0, or the
// error of the first call that failed.
int writeAll(int fd, std::string_view bytes, off_t offset);

// Devices and FIFOs may not support syncing; for them that is no failure.
int syncFile(int fd, bool mayBeUnsupported);

}  // namespace zcod
