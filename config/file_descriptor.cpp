#include "config/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace zcod {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int UniqueFd::close() {
    // Cleared before the call, so a second close does nothing, even after a failure. EINTR is not
    // retried: Linux has already released the number, which another thread may have reused.
    const int fd = std::exchange(fd_, -1);
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

int openAt(int folder, const std::string& name, int flags, mode_t mode) {
    return retryOnInterrupt([&] { return ::openat(folder, name.c_str(), flags, mode); });
}

// A negative offset writes at the descriptor's current position; otherwise the offset advances
// with each partial write.
int writeAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = retryOnInterrupt([&] {
            return offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                              : ::pwrite(fd, bytes.data(), bytes.size(), offset);
        });
        if (n < 0) return errno;
        // Without progress the loop would never end.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (offset >= 0) offset += n;
    }
    return 0;
}

int syncFile(int fd, bool mayBeUnsupported) {
    if (retryOnInterrupt([fd] { return ::fsync(fd); }) == 0) return 0;
    if (mayBeUnsupported && (errno == EINVAL || errno == EROFS)) return 0;
    return errno;
}

}  // namespace zcod
