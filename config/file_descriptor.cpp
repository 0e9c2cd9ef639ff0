#include "config/file_descriptor.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): timespec is POSIX's
#include <unistd.h>

#include <system_error>

namespace zcod {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int UniqueFd::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

int openAt(int folder, const std::string& name, int flags, mode_t mode) {
    return retryOnInterrupt([&] { return ::openat(folder, name.c_str(), flags, mode); });
}

int writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n =
            retryOnInterrupt([&] { return ::pwrite(fd, bytes.data(), bytes.size(), offset); });
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = retryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

ssize_t readAt(int fd, char* buffer, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = retryOnInterrupt([&] {
            return ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        });
        if (n < 0) return n;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int syncFile(int fd, bool mayBeUnsupported) {
    if (retryOnInterrupt([fd] { return ::fsync(fd); }) == 0) return 0;
    if (mayBeUnsupported && (errno == EINVAL || errno == EROFS)) return 0;
    return errno;
}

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
        const timespec noWait{};
        retryOnInterrupt([&] { return sigtimedwait(&one, nullptr, &noWait); });
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace zcod
