#include "config/safe_file.h"

#include <fcntl.h>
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
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "config/file_descriptor.h"

namespace zcod {
namespace {

constexpr int kMaxLinkDepth = 40;
constexpr int kTemporaryNameAttempts = 100;

FileWriteResult failure(const std::string& path, int error, bool opened) {
    return {false, opened, "Could not write \"" + path + "\": " + errorText(error) + "."};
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

// The file to be replaced, after following symbolic links.
struct Target {
    std::string path;
    std::optional<struct stat> existing;  // its status, when it exists
    int error = 0;
};

// A link pointing nowhere: the file it names is created, as an ordinary open would.
Target followDanglingLinks(const std::string& path) {
    std::filesystem::path current = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            return {current.string(), std::nullopt, errno == ENOENT ? 0 : errno};
        }
        if (!S_ISLNK(st.st_mode)) return {current.string(), st, 0};
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) return {current.string(), std::nullopt, error.value()};
        // A relative link is read from the link's folder; an absolute one replaces the path.
        current = current.parent_path() / link;
    }
    return {current.string(), std::nullopt, ELOOP};
}

Target resolveTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        std::error_code error;
        std::filesystem::path real = std::filesystem::canonical(path, error);
        if (error) return {path, std::nullopt, error.value()};
        return {real.string(), st, 0};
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

// The lock and this name are one feature: only the holder of the target's lock uses the
// name, so a file found under it by the next holder was left by a killed save and may go.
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
        if (retryOnInterrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
        if (errno != EWOULDBLOCK) return 0;
        if (attempt >= kLockAttempts) return EWOULDBLOCK;
        ::nanosleep(&kLockPause, nullptr);
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int readAll(int fd, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    const ssize_t n = readAt(fd, out.data(), size, 0);
    if (n < 0) return errno;
    out.resize(static_cast<std::size_t>(n));  // shorter than it was: what is there is the old file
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
    const auto reserve = [&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    };
    if (retryOnInterrupt(reserve) == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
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

FileReplacement::FileReplacement(const std::string& path)
    : path_(path), open_(std::make_unique<Open>()) {
    if (const int e = openSave(path, *open_)) {
        reason_ = failure(path, e, false).reason;
        open_.reset();
        return;
    }
    opened_ = true;
}

FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

FileWriteResult FileReplacement::commit(std::string_view bytes) {
    if (!open_)
        return opened_ ? failure(path_, EBADF, true) : FileWriteResult{false, false, reason_};
    const WriteSignalsHeld signalsHeld;
    Open& o = *open_;
    int e = 0;
    if (!o.inPlace) {
        e = writeAndRename(o, bytes);
    } else {
        e = o.regular ? writeRegularInPlace(o, bytes) : writeSpecial(o, bytes);
    }
    open_.reset();  // closes and unlocks
    return e == 0 ? success() : failure(path_, e, true);
}

FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    return file.commit(bytes);
}

}  // namespace zcod
