#include "config/file_descriptor.h"

#include <fcntl.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale is POSIX's
#include <string.h>  // NOLINT(modernize-deprecated-headers): strerror_l is POSIX's
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // glibc gives the C locale without allocating, so this cannot fail there.
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c == locale_t{}) return "error " + std::to_string(error);
    std::string text = ::strerror_l(error, c);
    ::freelocale(c);
    return text;
}

int openAt(int folder, const std::string& name, int flags, mode_t mode) {
    return retryOnInterrupt([&] { return ::openat(folder, name.c_str(), flags, mode); });
}

int clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    return 0;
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

}  // namespace zcod
