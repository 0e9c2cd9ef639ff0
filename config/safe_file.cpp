#include "config/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): nanosleep is POSIX's
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "config/file_descriptor.h"
#include "config/file_metadata.h"
#include "config/temporary_files.h"

namespace zcod {
namespace {

constexpr int kMaxLinkDepth = 40;

// Failures of the save's own, beside the system's (errno values are positive).
constexpr int kInUse = -100;
constexpr int kReplacedMeanwhile = -101;
constexpr int kCopyOnWrite = -102;
constexpr int kNoPlaceForCopy = -103;
// Not failures: the file is to be written in place rather than replaced; the file was
// replaced by another save while we waited for its lock.
constexpr int kUseInPlace = -1;
constexpr int kLockedTheOldOne = -2;

std::string reasonText(int error) {
    switch (error) {
        case kInUse:
            return "it is in use by another program";
        case kReplacedMeanwhile:
            return "it was replaced by another while it was being opened";
        case kCopyOnWrite:
            return "it can only be rewritten in place, and on this copy-on-write file system "
                   "a full disk would leave it part old, part new; it was left as it was";
        case kNoPlaceForCopy:
            return "it can only be rewritten in place, and neither its folder nor the "
                   "runtime folder (XDG_RUNTIME_DIR) takes the copy of its old text a rewrite "
                   "keeps meanwhile; it was left as it was";
        default:
            return errorText(error);
    }
}

// The caller names the file; the reason says only what went wrong.
FileWriteResult failure(int error, bool opened) {
    return {false, opened, "Could not write the file: " + reasonText(error) + "."};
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

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// 0 when the file may be written. The mode bits count too, since root passes access().
int readOnlyError(int folder, const std::string& name, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    if (::faccessat(folder, name.c_str(), W_OK, 0) != 0) return errno;
    return 0;
}

// Another program's lock or lease is waited for this long at most, since the window waits
// with the save: 50 pauses of 10 ms.
constexpr int kBusyAttempts = 50;
constexpr timespec kBusyPause{0, 10'000'000};

// Pauses once and counts it; false once the pauses are spent.
bool pauseAgain(int& pauses) {
    if (pauses >= kBusyAttempts) return false;
    ++pauses;
    ::nanosleep(&kBusyPause, nullptr);
    return true;
}

int clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

// A folder without read permission can still take new files: then a path-only descriptor.
int openFolder(const std::string& folder) {
    const int fd = openAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return openAt(AT_FDCWD, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The user's runtime folder, for a copy where the target's folder takes no new file.
UniqueFd openRuntimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
    if (folder == nullptr || folder[0] != '/') return {};
    return UniqueFd(openAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A line takes two bytes at least, a comment four.
std::size_t paddedLength(std::size_t length) {
    return length == 1 || length == 3 ? length + 1 : length;
}

// Whole CR LF lines the server skips, paddedLength(length) bytes: what follows the shorter
// new text until the truncate.
std::string padding(std::size_t length) {
    length = paddedLength(length);
    constexpr std::size_t kLongest = 64;
    std::string lines;
    while (length > 0) {
        std::size_t line = std::min(length, kLongest);
        if (length - line == 1 || length - line == 3) line -= 4;
        lines += line == 2 ? std::string("\r\n") : "//" + std::string(line - 4, ' ') + "\r\n";
        length -= line;
    }
    return lines;
}

}  // namespace

struct FileReplacement::Open {
    Open() = default;
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open() {
        if (!tempName.empty()) ::unlinkat(folder.get(), tempName.c_str(), 0);
    }

    std::string path;  // the target's own path, links followed
    UniqueFd folder;
    std::string name;  // the target's name in folder
    std::optional<struct stat> existing;
    UniqueFd target;        // the existing file, locked; the one written when in place
    bool readable = false;  // target open for reading too, so its old bytes can be put back
    bool inPlace = false;
    bool regular = true;
    UniqueFd temp;         // the new file when replacing, locked
    std::string tempName;  // its name in folder, once it has one
    bool placed = false;   // the new file went straight to the target's name
};

namespace {

using Open = FileReplacement::Open;

// The existing file opened for writing, and for reading too where allowed. O_NONBLOCK makes
// the open fail at once with EWOULDBLOCK under another program's lease instead of waiting
// the kernel's lease-break time.
UniqueFd openTarget(Open& o) {
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    UniqueFd fd(openAt(o.folder.get(), o.name, O_RDWR | kFlags));
    o.readable = fd.valid();
    if (!fd.valid() && errno == EACCES) {
        fd = UniqueFd(openAt(o.folder.get(), o.name, O_WRONLY | kFlags));
    }
    return fd;
}

// 0 when fd, locked, is the file the name holds; kLockedTheOldOne when a save replaced it
// meanwhile; else a failure.
int checkLocked(Open& o, UniqueFd& fd) {
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.get(), &locked) != 0) return errno;
    if (!S_ISREG(locked.st_mode)) return kReplacedMeanwhile;
    if (::fstatat(o.folder.get(), o.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(locked, named)) {
        return kLockedTheOldOne;
    }
    if (const int e = clearNonBlocking(fd.get())) return e;
    o.existing = locked;
    o.target = std::move(fd);
    return 0;
}

// Opens and locks the existing file without waiting on another program: a lease or a lock
// is given a short while to go. A save that replaced the file meanwhile left another file
// under the name: that one is locked instead. A name gone for a moment (a replace through
// FUSE) is tried again; one that stays gone is a new file.
int openAndLockTarget(Open& o) {
    int busy = 0;
    int vanished = 0;
    for (int replaced = 0; replaced < kMaxLinkDepth;) {
        UniqueFd fd = openTarget(o);
        const int e = fd.valid() ? lockNow(fd.get()) : errno;
        if (e == EWOULDBLOCK) {
            if (pauseAgain(busy)) continue;
            return kInUse;
        }
        if (e == ENOENT) {
            if (pauseAgain(vanished)) continue;
            o.existing.reset();
            return 0;
        }
        if (e != 0) return e == ELOOP ? kReplacedMeanwhile : e;
        const int checked = checkLocked(o, fd);
        if (checked != kLockedTheOldOne) return checked;
        ++replaced;
    }
    return EAGAIN;
}

// Names the new file in the folder through take(name), which gives 0 or an errno: the lock
// holder's name when a locked file is replaced (one left by a killed save goes first), else a
// short random name.
template <class Take>
int takeTemporaryName(Open& o, Take take) {
    if (o.target.valid()) {
        const std::string name = lockedTemporaryName(o.name);
        removeIfAbandoned(o.folder.get(), name);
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
// one where the file system has no O_TMPFILE. Either is locked before it has a name. Mode 0666
// lets the umask decide.
int createTemporary(Open& o) {
    const int fd = openAt(o.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        o.temp = UniqueFd(fd);
        lockNow(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return takeTemporaryName(o, [&o](const std::string& name) {
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        UniqueFd named(openAt(o.folder.get(), name, kFlags, 0666));
        if (!named.valid()) return errno;
        // Another save's clean-up took it between the create and the lock: it goes, we
        // take another name.
        if (lockNow(named.get()) != 0) return EEXIST;
        o.temp = std::move(named);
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

// Prepares the replacing file; 0, kUseInPlace, or a failure. A file is replaced only when
// the new one carries everything the old one had, owner and group included.
int prepareReplacement(Open& o) {
    if (o.existing && o.existing->st_nlink > 1) return kUseInPlace;  // every name must see it
    if (const int e = createTemporary(o)) {
        // A writable file in a folder that takes no new file.
        return o.existing && isPermissionError(e) ? kUseInPlace : e;
    }
    if (o.existing && !carryOver(o.target.get(), *o.existing, o.temp.get())) return kUseInPlace;
    return 0;
}

void dropTemporary(Open& o) {
    if (!o.tempName.empty()) ::unlinkat(o.folder.get(), o.tempName.c_str(), 0);
    o.tempName.clear();
    o.temp = UniqueFd();
}

// Rewriting in place over blocks the file owns is refused where a full disk could stop it
// half-way, before any byte changes.
int inPlaceError(const Open& o) {
    struct stat st {};
    if (::fstat(o.target.get(), &st) != 0) return errno;
    return st.st_size > 0 && rewriteTakesNewSpace(o.target.get()) ? kCopyOnWrite : 0;
}

// Devices and FIFOs: what was resolved is opened, not whatever the name holds by then, and at
// once, without waiting for a reader that may never come.
int openSpecial(Open& o, const struct stat& resolved) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    UniqueFd fd(openAt(o.folder.get(), o.name, kFlags));
    if (!fd.valid()) return errno == ELOOP ? kReplacedMeanwhile : errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!sameFile(st, resolved) || (st.st_mode & S_IFMT) != (resolved.st_mode & S_IFMT)) {
        return kReplacedMeanwhile;
    }
    if (const int e = clearNonBlocking(fd.get())) return e;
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
    o.path = target.path;
    o.name = nameOf(target.path);
    if (o.name.empty()) return EISDIR;
    o.folder = UniqueFd(openFolder(folderOf(target.path)));
    if (!o.folder.valid()) return errno;
    clearAbandonedTemporaries(o.folder.get());
    if (target.existing && !S_ISREG(target.existing->st_mode)) {
        return openSpecial(o, *target.existing);
    }
    if (target.existing) {
        if (const int e = readOnlyError(o.folder.get(), o.name, *target.existing)) return e;
        if (const int e = openAndLockTarget(o)) return e;
    }
    const int prepared = prepareReplacement(o);
    if (prepared != kUseInPlace) return prepared;
    dropTemporary(o);
    o.inPlace = true;
    return inPlaceError(o);
}

int writeSpecial(Open& o, std::string_view bytes) {
    if (const int e = writeAll(o.target.get(), bytes)) return e;
    if (const int e = syncFile(o.target.get(), true)) return e;
    return o.target.close();
}

// The copy of the old file a large rewrite in place keeps until the new file is complete:
// beside it, or in the runtime folder where its folder takes no new file.
class OldCopy {
public:
    explicit OldCopy(const Open& o)
        : folder_(o.folder.get()),
          nameHere_(copyName(o.name)),
          runtime_(openRuntimeFolder()),
          nameThere_(copyName(o.path)) {}

    // One left by a killed save holds the last complete text, so it is kept as it is.
    int keep(int from, std::size_t size) {
        if (findLeft(folder_, nameHere_) || findLeft(runtime_.get(), nameThere_)) return 0;
        const int e = make(folder_, nameHere_, from, size);
        if (!isPermissionError(e) && e != EROFS && e != EEXIST) return e;
        if (!runtime_.valid()) return kNoPlaceForCopy;
        clearAbandonedTemporaries(runtime_.get());
        const int there = make(runtime_.get(), nameThere_, from, size);
        return isPermissionError(there) || there == EROFS || there == EEXIST ? kNoPlaceForCopy
                                                                             : there;
    }

    // Puts the old bytes back after a failure; best effort, the failure is what is reported.
    int putBack(int to) const {
        struct stat st {};
        if (!file_.valid() || ::fstat(file_.get(), &st) != 0) return EBADF;
        const auto size = static_cast<std::size_t>(st.st_size);
        if (const int e = copyBytes(file_.get(), to, size)) return e;
        if (const int e = truncateTo(to, size)) return e;
        return syncFile(to, false);
    }

    // Every copy of this file, once the new file is complete.
    void removeAll() const {
        ::unlinkat(folder_, nameHere_.c_str(), 0);
        if (runtime_.valid()) ::unlinkat(runtime_.get(), nameThere_.c_str(), 0);
    }

private:
    bool findLeft(int folder, const std::string& name) {
        if (folder < 0) return false;
        UniqueFd fd(openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        // Only our own, so no one can plant the text a failed save would put back.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || st.st_nlink != 1) {
            return false;
        }
        file_ = std::move(fd);
        return true;
    }

    // Made under a locked temporary name and renamed once complete and synced, so a kill
    // never leaves part of a copy under the copy's name.
    int make(int folder, const std::string& name, int from, std::size_t size) {
        constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        std::string temp;
        UniqueFd fd;
        for (int attempt = 0; attempt < kTemporaryNameAttempts && !fd.valid(); ++attempt) {
            temp = temporaryName();
            fd = UniqueFd(openAt(folder, temp, kFlags, 0600));
            if (!fd.valid() && errno != EEXIST) return errno;
            if (fd.valid() && lockNow(fd.get()) != 0) fd = UniqueFd();  // a clean-up took it
        }
        if (!fd.valid()) return EEXIST;
        int e = copyBytes(from, fd.get(), size);
        if (e == 0) e = syncFile(fd.get(), false);
        const auto rename = [&] { return ::renameat(folder, temp.c_str(), folder, name.c_str()); };
        if (e == 0 && retryOnInterrupt(rename) != 0) e = errno;
        if (e != 0) {
            ::unlinkat(folder, temp.c_str(), 0);
            return e;
        }
        syncFile(folder, true);
        file_ = std::move(fd);
        return 0;
    }

    int folder_;
    std::string nameHere_;
    UniqueFd runtime_;
    std::string nameThere_;
    UniqueFd file_;
};

std::size_t pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// Old and new within one page: one pwrite at offset 0 covers the old length, the shorter new
// text followed by lines the server skips, then the truncate. The kernel copies one page
// whole, so a kill leaves the old file or the new one, with or without that padding.
int rewriteSmall(Open& o, int reader, std::string_view bytes, std::size_t oldSize) {
    const int fd = o.target.get();
    std::string image(bytes);
    if (oldSize > bytes.size()) image += padding(oldSize - bytes.size());
    std::string old;
    if (reader >= 0) {
        old.resize(oldSize);
        const ssize_t n = readAt(reader, old.data(), oldSize, 0);
        if (n < 0) return errno;
        old.resize(static_cast<std::size_t>(n));
    }
    if (const int e = reserveSpace(fd, image.size())) return e;
    int e = writeAllAt(fd, image, 0);
    if (e == 0) e = truncateTo(fd, bytes.size());
    if (e == 0) e = syncFile(fd, false);
    if (e != 0 && reader >= 0 && writeAllAt(fd, old, 0) == 0 && truncateTo(fd, old.size()) == 0) {
        syncFile(fd, false);  // best effort: the failure is what is reported
    }
    return e;
}

// A larger file: a complete, synced copy of the old one stands before the first byte changes
// and goes once the new file is complete, so a kill half-way never loses the old text. A
// write-only file cannot be read for a copy; its old bytes are lost with a failed write.
int rewriteLarge(Open& o, int reader, std::string_view bytes, std::size_t oldSize) {
    const int fd = o.target.get();
    OldCopy copy(o);
    if (reader >= 0 && oldSize > 0) {
        if (const int e = copy.keep(reader, oldSize)) return e;
    }
    if (const int e = reserveSpace(fd, bytes.size())) return e;
    int e = writeAllAt(fd, bytes, 0);
    if (e == 0) e = truncateTo(fd, bytes.size());
    if (e == 0) e = syncFile(fd, false);
    if (e != 0) {
        if (copy.putBack(fd) == 0) copy.removeAll();
        return e;
    }
    copy.removeAll();
    return 0;
}

// The old bytes are read through a descriptor of their own: fusefat loses writes made on a
// descriptor that was read from.
UniqueFd openReader(const Open& o) {
    if (!o.readable) return {};
    const std::string self = "/proc/self/fd/" + std::to_string(o.target.get());
    UniqueFd reader(openAt(AT_FDCWD, self, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!reader.valid() || ::fstat(reader.get(), &opened) != 0 || !sameFile(opened, *o.existing)) {
        return UniqueFd(::fcntl(o.target.get(), F_DUPFD_CLOEXEC, 0));
    }
    return reader;
}

// Over the old bytes, never truncating first. A failure before the write changes nothing; one
// after it puts the old bytes back.
int writeRegularInPlace(Open& o, std::string_view bytes) {
    if (const int e = inPlaceError(o)) return e;
    struct stat st {};
    if (::fstat(o.target.get(), &st) != 0) return errno;
    const auto oldSize = static_cast<std::size_t>(st.st_size);
    const bool lines = bytes.empty() || bytes.back() == '\n';
    const std::size_t written =
        bytes.size() + (oldSize > bytes.size() ? paddedLength(oldSize - bytes.size()) : 0);
    if (const int e = sizeLimitError(written)) return e;
    const UniqueFd reader = openReader(o);
    const int e = lines && written <= pageSize() ? rewriteSmall(o, reader.get(), bytes, oldSize)
                                                 : rewriteLarge(o, reader.get(), bytes, oldSize);
    if (e != 0) return e;
    OldCopy(o).removeAll();  // one left by an earlier, killed save of this file
    return o.target.close();
}

int writeAndRename(Open& o, std::string_view bytes) {
    if (const int e = writeAll(o.temp.get(), bytes)) return e;
    if (const int e = syncFile(o.temp.get(), false)) return e;
    if (o.tempName.empty()) {
        if (const int e = nameTemporary(o)) return e;
    }
    if (o.placed) {
        syncFile(o.folder.get(), true);
        return o.temp.close();
    }
    const auto rename = [&o] {
        return ::renameat(o.folder.get(), o.tempName.c_str(), o.folder.get(), o.name.c_str());
    };
    if (retryOnInterrupt(rename) != 0) {
        const int e = errno;
        // A sticky folder lets us write another user's file but not replace it.
        if (!o.target.valid() || !isPermissionError(e)) return e;
        dropTemporary(o);
        return writeRegularInPlace(o, bytes);
    }
    o.tempName.clear();
    // Closed only now: its lock keeps the temporary name ours until the rename. It was synced.
    o.temp.close();
    syncFile(o.folder.get(), true);  // the rename's durability; the new file is there anyway
    if (o.existing) OldCopy(o).removeAll();
    return 0;
}

// No exception crosses into the window: running out of memory is a failure like any other.
template <class Step>
int guarded(Step step) noexcept {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) {
    try {
        const int e = guarded([&] {
            open_ = std::make_unique<Open>();
            return openSave(path, *open_);
        });
        if (e != 0) {
            open_.reset();
            reason_ = failure(e, false).reason;
            return;
        }
        opened_ = true;
    } catch (...) {
        open_.reset();  // out of memory for the path or the reason: not opened, no reason
    }
}

FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

FileWriteResult FileReplacement::commit(std::string_view bytes) {
    try {
        if (!open_) {
            return opened_ ? failure(EBADF, true) : FileWriteResult{false, false, reason_};
        }
        const WriteSignalsHeld signalsHeld;
        const int e = guarded([&] {
            Open& o = *open_;
            if (!o.inPlace) return writeAndRename(o, bytes);
            return o.regular ? writeRegularInPlace(o, bytes) : writeSpecial(o, bytes);
        });
        open_.reset();  // closes and unlocks
        return e == 0 ? success() : failure(e, true);
    } catch (...) {
        open_.reset();
        return {false, true, {}};  // out of memory for the reason itself
    }
}

FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    return file.commit(bytes);
}

}  // namespace zcod
