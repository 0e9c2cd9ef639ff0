#include "config/safe_file.h"

#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX's
#include <pthread.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigtimedwait is POSIX's
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): nanosleep is POSIX's
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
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
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and gives close's error, 0 when none. On Linux the descriptor is gone even
    // after EINTR, and the data was synced before, so EINTR is no failure.
    int close() {
        const int fd = std::exchange(fd_, -1);
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
        return errno;
    }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

constexpr int kMaxLinkDepth = 40;
constexpr int kTemporaryNameAttempts = 100;

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The caller names the file; the reason says only what went wrong.
FileWriteResult failure(int error, bool opened) {
    return {false, opened, "Could not write the file: " + errorText(error) + "."};
}

FileWriteResult success() {
    return {true, true, {}};
}

// The folder a path names its file in ("." for a bare name) and the file's own name.
std::string folderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// folder is a descriptor, or AT_FDCWD for a path of its own.
int openAt(int folder, const std::string& name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::openat(folder, name.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// 0, or the error of the first write that failed.
int writeAll(int fd, std::string_view bytes) {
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
int syncFile(int fd, bool mayBeUnsupported) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (mayBeUnsupported && (errno == EINVAL || errno == EROFS)) return 0;
        return errno;
    }
    return 0;
}

// The file to be replaced, after following symbolic links.
struct Target {
    std::string path;
    std::optional<struct stat> existing;  // its status, when it exists
    int error = 0;
};

// A link pointing nowhere: the file it names is created, as an ordinary open would.
Target followDanglingLinks(const std::string& path) {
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
        // A relative link is read from the link's folder; an absolute one replaces the path.
        current = (std::filesystem::path(current).parent_path() / link).string();
    }
    return {current, std::nullopt, ELOOP};
}

Target resolveTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                               &std::free);
        if (!real) return {path, std::nullopt, errno};
        return {std::string(real.get()), st, 0};
    }
    if (errno != ENOENT) return {path, std::nullopt, errno};
    return followDanglingLinks(path);
}

// Blocks SIGPIPE and SIGXFSZ on this thread while it lives, so a FIFO whose reader left or a
// file size limit fails the write with EPIPE or EFBIG instead of ending the program. One
// raised meanwhile is taken before the old mask returns; nothing process-wide changes.
class WriteSignalsHeld {
public:
    WriteSignalsHeld() {
        sigemptyset(&held_);
        for (const int signal : kSignals) sigaddset(&held_, signal);
        pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    }
    WriteSignalsHeld(const WriteSignalsHeld&) = delete;
    WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;
    ~WriteSignalsHeld() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        for (const int signal : kSignals) {
            // One the caller held already stays pending for the caller.
            if (sigismember(&previous_, signal) == 1 || sigismember(&pending, signal) != 1) {
                continue;
            }
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal);
            const timespec noWait{};
            while (sigtimedwait(&one, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    static constexpr std::array<int, 2> kSignals{SIGPIPE, SIGXFSZ};
    sigset_t held_{};
    sigset_t previous_{};
};

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// 0 when the file may be written. The mode bits count too, since root passes access().
int readOnlyError(int folder, const std::string& name, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    if (::faccessat(folder, name.c_str(), W_OK, 0) != 0) return errno;
    return 0;
}

// Short and fixed in length, so any name the folder takes can be saved beside it.
std::string temporaryName() {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name = ".zcod-XXXXXXXX";
    std::generate(name.begin() + 6, name.end(), [&] { return kAlphabet[pick(device)]; });
    return name;
}

// The name a save of target gives its new file while it holds the target's lock. No one else
// uses it then, so a file found under it was left by a killed save and may go.
std::string lockedTemporaryName(const std::string& target) {
    const std::uint64_t hash = std::accumulate(  // FNV-1a
        target.begin(), target.end(), std::uint64_t{14695981039346656037U},
        [](std::uint64_t h, char c) {
            return (h ^ static_cast<unsigned char>(c)) * 1099511628211U;
        });
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string name = ".zcod-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xfU];
    return name;
}

// A folder without read permission can still take new files: then a path-only descriptor.
int openFolder(const std::string& folder) {
    const int fd = openAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return openAt(AT_FDCWD, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Another save of the same file waits this long for the first to finish.
constexpr int kLockAttempts = 500;
constexpr timespec kLockPause{0, 10'000'000};

// An exclusive lock on the open file, held until it is closed. A file system without
// advisory locks is saved unlocked.
int lockWaiting(int fd) {
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0;
        if (attempt >= kLockAttempts) return EWOULDBLOCK;
        ::nanosleep(&kLockPause, nullptr);
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

int readAll(int fd, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;  // shorter than it was: what is there is the old file
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return 0;
}

// A size limit fails before any byte changes, as the write would fail half-way.
int sizeLimitError(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return size > limit.rlim_cur ? EFBIG : 0;
}

// Claims the blocks first, so a full disk fails before any byte changes. The size stays, so
// nothing of the reservation shows; a file system that cannot reserve just writes.
int reserveSpace(int fd, std::size_t size) {
    if (size == 0) return 0;
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        if (errno == EINTR) continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
        return errno;
    }
    return 0;
}

// Every extended attribute of from, POSIX ACLs included, set on to.
int copyAttributes(int from, int to) {
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize < 0) return errno == ENOTSUP ? 0 : errno;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got < 0) return errno;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0) return errno;
        std::string value(static_cast<std::size_t>(valueSize), '\0');
        const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
        if (read < 0) return errno;
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0) {
            return errno;
        }
    }
    return 0;
}

// The old file's permission bits, and as root its owner, so a replaced file looks the same.
int copyOwnershipAndMode(int fd, const struct stat& old) {
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Best effort: the mode below still keeps others out.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;
    return 0;
}

}  // namespace

struct FileReplacement::Open {
    Open() = default;
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open() {
        if (!tempName.empty()) ::unlinkat(folder.get(), tempName.c_str(), 0);
    }

    UniqueFd folder;
    std::string name;  // the target's name in folder
    std::optional<struct stat> existing;
    UniqueFd target;        // the existing file, locked; the one written when in place
    bool readable = false;  // target open for reading too, so its old bytes can be put back
    bool inPlace = false;
    bool regular = true;
    UniqueFd temp;         // the new file when replacing
    std::string tempName;  // its name in folder, once it has one
    bool placed = false;   // the new file went straight to the target's name
};

namespace {

using Open = FileReplacement::Open;

// Opens and locks the existing file. A save that replaced it while we waited for the lock
// left another file under the name: that one is locked instead.
int openAndLockTarget(Open& o) {
    for (int attempt = 0; attempt < kMaxLinkDepth; ++attempt) {
        constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
        UniqueFd fd(openAt(o.folder.get(), o.name, O_RDWR | kFlags));
        o.readable = fd.valid();
        if (!fd.valid() && errno == EACCES) {
            fd = UniqueFd(openAt(o.folder.get(), o.name, O_WRONLY | kFlags));
        }
        if (!fd.valid()) return errno;
        if (const int e = lockWaiting(fd.get())) return e;
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd.get(), &locked) != 0) return errno;
        if (::fstatat(o.folder.get(), o.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(locked, named)) {
            o.existing = locked;
            o.target = std::move(fd);
            return 0;
        }
    }
    return EAGAIN;
}

// Names the new file in the folder through take(name), which gives 0 or an errno: the lock
// holder's name when a locked file is replaced (one left by a killed save goes first), so a
// kill leaves only a file the next save removes; else a short random name.
template <class Take>
int takeTemporaryName(Open& o, Take take) {
    if (o.target.valid()) {
        const std::string name = lockedTemporaryName(o.name);
        ::unlinkat(o.folder.get(), name.c_str(), 0);
        if (take(name) == 0) {
            o.tempName = name;
            return 0;
        }
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string name = temporaryName();
        const int e = take(name);
        if (e == 0) o.tempName = std::move(name);
        if (e != EEXIST) return e;
    }
    return EEXIST;
}

// The new file, nameless until it is complete so that no kill can leave it behind; a named
// one where the file system has no O_TMPFILE. Mode 0666 lets the umask decide.
int createTemporary(Open& o) {
    const int fd = openAt(o.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        o.temp = UniqueFd(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return takeTemporaryName(o, [&o](const std::string& name) {
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        const int named = openAt(o.folder.get(), name, kFlags, 0666);
        if (named < 0) return errno;
        o.temp = UniqueFd(named);
        return 0;
    });
}

// 0, or the error of the link that gives the nameless file name in the folder.
int linkTemporary(const Open& o, const std::string& name) {
    // AT_EMPTY_PATH needs a capability; the /proc path serves everyone else.
    if (::linkat(o.temp.get(), "", o.folder.get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return errno;
    const std::string viaProc = "/proc/self/fd/" + std::to_string(o.temp.get());
    if (::linkat(AT_FDCWD, viaProc.c_str(), o.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

// Gives the nameless file a name, only just before the rename. A new file takes the target's
// name at once; one that replaces a file takes a temporary name.
int nameTemporary(Open& o) {
    if (!o.existing) {
        const int e = linkTemporary(o, o.name);
        if (e == 0) o.placed = true;
        if (e != EEXIST) return e;  // else made meanwhile: replaced like any other
    }
    return takeTemporaryName(o, [&o](const std::string& name) { return linkTemporary(o, name); });
}

// Prepares the replacing file; 0, or a reason to write in place instead (-1) or to fail.
constexpr int kUseInPlace = -1;

int prepareReplacement(Open& o) {
    if (o.existing && o.existing->st_nlink > 1) return kUseInPlace;  // every name must see it
    if (const int e = createTemporary(o)) {
        // A writable file in a folder that takes no new file.
        return o.existing && isPermissionError(e) ? kUseInPlace : e;
    }
    if (!o.existing) return 0;
    if (copyOwnershipAndMode(o.temp.get(), *o.existing) != 0 ||
        copyAttributes(o.target.get(), o.temp.get()) != 0) {
        return kUseInPlace;  // what cannot be carried over is kept by writing in place
    }
    return 0;
}

void dropTemporary(Open& o) {
    if (!o.tempName.empty()) ::unlinkat(o.folder.get(), o.tempName.c_str(), 0);
    o.tempName.clear();
    o.temp = UniqueFd();
}

// Devices and FIFOs: opened at once, without waiting for a reader that may never come.
int openSpecial(Open& o) {
    UniqueFd fd(
        openAt(o.folder.get(), o.name, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return errno;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    o.target = std::move(fd);
    o.inPlace = true;
    o.regular = false;
    return 0;
}

int openSave(const std::string& path, Open& o) {
    if (path.empty()) return ENOENT;
    const Target target = resolveTarget(path);
    if (target.error != 0) return target.error;
    if (target.existing && S_ISDIR(target.existing->st_mode)) return EISDIR;
    o.name = nameOf(target.path);
    if (o.name.empty()) return EISDIR;
    o.folder = UniqueFd(openFolder(folderOf(target.path)));
    if (!o.folder.valid()) return errno;
    if (target.existing && !S_ISREG(target.existing->st_mode)) return openSpecial(o);
    if (target.existing) {
        if (const int e = readOnlyError(o.folder.get(), o.name, *target.existing)) return e;
        if (const int e = openAndLockTarget(o)) return e;
    }
    const int prepared = prepareReplacement(o);
    if (prepared == kUseInPlace) {
        dropTemporary(o);
        o.inPlace = true;
        return 0;
    }
    return prepared;
}

int writeSpecial(Open& o, std::string_view bytes) {
    if (const int e = writeAll(o.target.get(), bytes)) return e;
    if (const int e = syncFile(o.target.get(), true)) return e;
    return o.target.close();
}

// Best effort: the failure that led here is what the caller reports.
void putBack(int fd, const std::string& old) {
    if (writeAllAt(fd, old, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
        syncFile(fd, false);
    }
}

// Over the old bytes, never truncating first. A failure before the write changes nothing; one
// after it puts the old bytes back. A kill cannot be made atomic here: its window is the one
// write call and, when the file shrinks, the truncate right after it.
int writeRegularInPlace(Open& o, std::string_view bytes) {
    const int fd = o.target.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    std::string old;
    if (o.readable) {
        if (const int e = readAll(fd, static_cast<std::size_t>(st.st_size), old)) return e;
    }
    if (const int e = sizeLimitError(bytes.size())) return e;
    if (const int e = reserveSpace(fd, bytes.size())) return e;
    int e = writeAllAt(fd, bytes, 0);
    if (e == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) e = errno;
    if (e == 0) e = syncFile(fd, false);
    if (e != 0) {
        // A write-only file cannot be read back first; its old bytes are lost with the write.
        if (o.readable) putBack(fd, old);
        return e;
    }
    return o.target.close();
}

int writeAndRename(Open& o, std::string_view bytes) {
    if (const int e = writeAll(o.temp.get(), bytes)) return e;
    if (const int e = syncFile(o.temp.get(), false)) return e;
    if (o.tempName.empty()) {
        if (const int e = nameTemporary(o)) return e;
    }
    if (const int e = o.temp.close()) return e;
    if (o.placed) {
        syncFile(o.folder.get(), true);
        return 0;
    }
    if (::renameat(o.folder.get(), o.tempName.c_str(), o.folder.get(), o.name.c_str()) != 0) {
        const int e = errno;
        // A sticky folder lets us write another user's file but not replace it.
        if (!o.target.valid() || !isPermissionError(e)) return e;
        dropTemporary(o);
        return writeRegularInPlace(o, bytes);
    }
    o.tempName.clear();
    syncFile(o.folder.get(), true);  // the rename's durability; the new file is there anyway
    return 0;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) : open_(std::make_unique<Open>()) {
    if (const int e = openSave(path, *open_)) {
        status_ = failure(e, false);
        open_.reset();
        return;
    }
    status_.opened = true;
}

FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

FileWriteResult FileReplacement::commit(std::string_view bytes) {
    if (!open_) return status_.opened ? failure(EBADF, true) : status_;
    const WriteSignalsHeld signalsHeld;
    Open& o = *open_;
    int e = 0;
    if (!o.inPlace) {
        e = writeAndRename(o, bytes);
    } else {
        e = o.regular ? writeRegularInPlace(o, bytes) : writeSpecial(o, bytes);
    }
    open_.reset();  // closes and unlocks
    return e == 0 ? success() : failure(e, true);
}

FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    if (!file.status().opened) return file.status();
    return file.commit(bytes);
}

}  // namespace zcod
