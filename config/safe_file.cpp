#include "config/safe_file.h"

#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX's
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace zcod {
namespace {

// Owns one file descriptor; closes it on every path.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { Reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and gives close's error, 0 when none. On Linux the descriptor is gone even
    // after EINTR, and the data was synced before, so EINTR is no failure.
    int Close() {
        const int fd = std::exchange(fd_, -1);
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
        return errno;
    }

private:
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Removes the temporary file unless it has been renamed into place.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(std::string path) : path_(std::move(path)) {}
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

constexpr int kMaxLinkDepth = 40;
constexpr int kTemporaryNameAttempts = 100;

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

FileWriteResult Failure(const std::string& path, int error, bool opened) {
    return {false, opened, "Could not write \"" + path + "\": " + ErrorText(error) + "."};
}

FileWriteResult Success() {
    return {true, true, {}};
}

// Everything up to and including the last slash: the folder as a prefix for a sibling name.
std::string FolderPrefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderOf(const std::string& path) {
    std::string prefix = FolderPrefix(path);
    if (prefix.empty()) return ".";
    if (prefix == "/") return prefix;
    return prefix.substr(0, prefix.size() - 1);
}

std::string NameOf(const std::string& path) {
    return path.substr(FolderPrefix(path).size());
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// 0, or the error of the first write that failed.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Devices and FIFOs may not support syncing; for them that is no failure.
int SyncFile(int fd, bool mayBeUnsupported) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (mayBeUnsupported && (errno == EINVAL || errno == EROFS)) return 0;
        return errno;
    }
    return 0;
}

// Makes the rename durable; a folder that cannot be synced still holds the new file.
void SyncFolderBestEffort(const std::string& folder) {
    const UniqueFd fd(OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) SyncFile(fd.get(), true);
}

// The file to be replaced, after following symbolic links.
struct Target {
    std::string path;
    std::optional<struct stat> existing;  // its status, when it exists
    int error = 0;
};

// A link pointing nowhere: the file it names is created, as an ordinary open would.
Target FollowDanglingLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return {current, std::nullopt, 0};
            return {current, std::nullopt, errno};
        }
        if (!S_ISLNK(st.st_mode)) return {current, st, 0};
        std::array<char, PATH_MAX> buffer{};
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {current, std::nullopt, errno};
        if (static_cast<std::size_t>(n) >= buffer.size()) {
            return {current, std::nullopt, ENAMETOOLONG};
        }
        const std::string_view link(buffer.data(), static_cast<std::size_t>(n));
        current = link.front() == '/' ? std::string() : FolderPrefix(current);
        current += link;
    }
    return {current, std::nullopt, ELOOP};
}

Target ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                               &std::free);
        if (!real) return {path, std::nullopt, errno};
        return {std::string(real.get()), st, 0};
    }
    if (errno != ENOENT) return {path, std::nullopt, errno};
    return FollowDanglingLinks(path);
}

// 0 when the file may be written. The mode bits count too, since root passes access().
int ReadOnlyError(const std::string& path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    return 0;
}

std::string RandomSuffix() {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string suffix(8, ' ');
    std::generate(suffix.begin(), suffix.end(), [&] { return kAlphabet[pick(device)]; });
    return suffix;
}

struct TemporaryFile {
    UniqueFd fd;
    std::string path;
    int error = 0;
};

// A new, hidden file beside target. Mode 0666 lets the umask decide, as for any new file.
TemporaryFile CreateTemporaryBeside(const std::string& target) {
    const std::string stem = FolderPrefix(target) + "." + NameOf(target) + ".";
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string path = stem + RandomSuffix() + ".tmp";
        const int fd =
            OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return {UniqueFd(fd), std::move(path), 0};
        if (errno != EEXIST) return {UniqueFd(), {}, errno};
    }
    return {UniqueFd(), {}, EEXIST};
}

// The old file's permission bits, and as root its owner, so a replaced file looks the same.
int CopyOwnershipAndMode(int fd, const struct stat& old) {
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Best effort: the mode below still keeps others out.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;
    return 0;
}

// Truncates and writes the file itself: for what cannot be renamed over.
FileWriteResult WriteInPlace(const std::string& userPath, const std::string& target,
                             std::string_view bytes, bool regular) {
    // A FIFO without a reader would block the program: fail at once instead.
    const int nonBlocking = regular ? 0 : O_NONBLOCK;
    UniqueFd fd(OpenRetrying(target, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | nonBlocking));
    if (!fd.valid()) return Failure(userPath, errno, false);
    if (nonBlocking != 0) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return Failure(userPath, errno, true);
        }
    }
    if (const int e = WriteAll(fd.get(), bytes)) return Failure(userPath, e, true);
    if (const int e = SyncFile(fd.get(), !regular)) return Failure(userPath, e, true);
    if (const int e = fd.Close()) return Failure(userPath, e, true);
    return Success();
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

FileWriteResult WriteByRename(const std::string& userPath, const Target& target,
                              std::string_view bytes) {
    TemporaryFile temp = CreateTemporaryBeside(target.path);
    if (!temp.fd.valid()) {
        // A writable file in a folder the user may not write: no new name can be made there.
        if (target.existing && IsPermissionError(temp.error)) {
            return WriteInPlace(userPath, target.path, bytes, true);
        }
        return Failure(userPath, temp.error, false);
    }
    TemporaryFileGuard guard(temp.path);
    if (target.existing) {
        if (const int e = CopyOwnershipAndMode(temp.fd.get(), *target.existing)) {
            return Failure(userPath, e, true);
        }
    }
    if (const int e = WriteAll(temp.fd.get(), bytes)) return Failure(userPath, e, true);
    if (const int e = SyncFile(temp.fd.get(), false)) return Failure(userPath, e, true);
    if (const int e = temp.fd.Close()) return Failure(userPath, e, true);
    if (::rename(temp.path.c_str(), target.path.c_str()) != 0) {
        return Failure(userPath, errno, true);
    }
    guard.Release();
    SyncFolderBestEffort(FolderOf(target.path));
    return Success();
}

}  // namespace

FileWriteResult ReplaceFileContents(const std::string& path, std::string_view bytes) {
    if (path.empty()) return Failure(path, ENOENT, false);
    const Target target = ResolveTarget(path);
    if (target.error != 0) return Failure(path, target.error, false);
    if (target.existing) {
        const struct stat& st = *target.existing;
        if (S_ISDIR(st.st_mode)) return Failure(path, EISDIR, false);
        if (!S_ISREG(st.st_mode)) return WriteInPlace(path, target.path, bytes, false);
        if (const int e = ReadOnlyError(target.path, st)) return Failure(path, e, false);
    }
    if (NameOf(target.path).empty()) return Failure(path, EISDIR, false);
    return WriteByRename(path, target, bytes);
}

}  // namespace zcod
