#include "config/file_descriptor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): timespec is POSIX's
#include <unistd.h>

#include <algorithm>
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

int sizeLimitError(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return size > limit.rlim_cur ? EFBIG : 0;
}

int reserveSpace(int fd, std::size_t size) {
    if (size == 0) return 0;
    const auto reserve = [&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    };
    if (retryOnInterrupt(reserve) == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
}

int truncateTo(int fd, std::size_t size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (static_cast<std::size_t>(st.st_size) == size) return 0;
    const auto truncate = [&] { return ::ftruncate(fd, static_cast<off_t>(size)); };
    return retryOnInterrupt(truncate) == 0 ? 0 : errno;
}

int copyBytes(int from, int to, std::size_t size) {
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    std::string piece(std::min(size, kPiece), '\0');
    for (std::size_t at = 0; at < size;) {
        const std::size_t want = std::min(piece.size(), size - at);
        const ssize_t n = readAt(from, piece.data(), want, static_cast<off_t>(at));
        if (n < 0) return errno;
        if (n == 0) return EIO;  // shorter than it was: no complete copy
        const std::string_view got(piece.data(), static_cast<std::size_t>(n));
        if (const int e = writeAllAt(to, got, static_cast<off_t>(at))) return e;
        at += got.size();
    }
    return 0;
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
