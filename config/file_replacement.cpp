#include "config/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "config/file_descriptor.h"
#include "config/file_metadata.h"
#include "config/target_lock.h"
#include "config/temporary_file.h"
#include "config/write_signals.h"

namespace zcod {
namespace {

constexpr int kMaxLinkDepth = 40;

// The save's own failure, beside the lock's and the system's.
constexpr int kTooLargeInPlace = -102;
// Not a failure: the new file cannot be everything the old one was.
constexpr int kCannotReplace = -1;

std::string reasonText(int error) {
    switch (error) {
        case kInUse:
            return "it is in use by another program";
        case kReplacedMeanwhile:
            return "it was replaced by another while it was being opened";
        case kTooLargeInPlace:
            return "it has other names or another owner, and is too large to rewrite safely "
                   "in place; it was left as it was. Save under a new name";
        default:
            return errorText(error);
    }
}

// The caller names the file; the reason says only what went wrong.
FileWriteResult failure(int error, bool opened) {
    return {false, opened, "Could not write the file: " + reasonText(error) + "."};
}

// The file to be written, after following symbolic links.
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

// A folder without read permission can still take new files: then a path-only descriptor.
int openFolder(const std::string& folder) {
    const int fd = openAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return openAt(AT_FDCWD, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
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

std::size_t pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

struct FileReplacement::Open {
    UniqueFd folder;
    std::string name;  // the target's name in folder, links followed
    LockedTarget target;
    bool special = false;  // a device or a FIFO
};

namespace {

using Open = FileReplacement::Open;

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
    o.target.fd = std::move(fd);
    o.special = true;
    return 0;
}

int openSave(const std::string& path, Open& o) {
    if (path.empty()) return ENOENT;
    const Target target = resolveTarget(path);
    if (target.error != 0) return target.error;
    if (target.existing && S_ISDIR(target.existing->st_mode)) return EISDIR;
    const std::filesystem::path resolved(target.path);
    o.name = resolved.filename().string();
    if (o.name.empty()) return EISDIR;
    const std::string folder = resolved.parent_path().string();
    o.folder = UniqueFd(openFolder(folder.empty() ? "." : folder));
    if (!o.folder.valid()) return errno;
    if (!target.existing) return 0;
    if (!S_ISREG(target.existing->st_mode)) return openSpecial(o, *target.existing);
    if (const int e = readOnlyError(o.folder.get(), o.name, *target.existing)) return e;
    return lockTarget(o.folder.get(), o.name, o.target);
}

int writeSpecial(Open& o, std::string_view bytes) {
    const int fd = o.target.fd.get();
    if (const int e = writeAll(fd, bytes)) return e;
    if (const int e = syncFile(fd, true)) return e;
    return o.target.fd.close();
}

// The old file's inode flags before the text, its ownership once the text is complete; a
// new file just its mode.
int writeTemporary(const Open& o, const TemporaryFile& temp, std::string_view bytes) {
    const int from = o.target.fd.get();
    if (from >= 0 && !carryFlags(from, temp.fd())) return kCannotReplace;
    if (const int e = writeAll(temp.fd(), bytes)) return e;
    if (from < 0) {
        giveNewFileMode(temp.fd());
    } else if (!carryOwnership(from, o.target.st, temp.fd())) {
        return kCannotReplace;
    }
    return syncFile(temp.fd(), false);
}

// The first way: a new file renamed over the old one. kCannotReplace where the new file
// cannot be everything the old one was.
int replace(const Open& o, std::string_view bytes) {
    const bool existing = o.target.fd.valid();
    if (existing && o.target.st.st_nlink > 1) return kCannotReplace;  // every name must see it
    TemporaryFile temp(o.folder.get());
    if (const int e = temp.create()) {
        return existing && isPermissionError(e) ? kCannotReplace : e;  // the folder refuses
    }
    if (const int e = writeTemporary(o, temp, bytes)) return e;
    const int e = temp.takeName(o.name);  // a new file made meanwhile is replaced too
    // A sticky folder lets us write another user's file but not replace it.
    if (existing && isPermissionError(e)) return kCannotReplace;
    if (e != 0) return e;
    syncFile(o.folder.get(), true);  // the rename's durability; the new file is there anyway
    return 0;
}

// The second way: old and new within one page, one pwrite at offset 0 covers the old length,
// the shorter new text followed by lines the server skips, then the truncate. The kernel
// copies one page whole, so a kill leaves the old file or the new one, with or without that
// padding. Anything larger is refused before any byte changes.
int rewriteInPlace(Open& o, std::string_view bytes) {
    const int fd = o.target.fd.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const auto oldSize = static_cast<std::size_t>(st.st_size);
    const std::size_t shorter = oldSize > bytes.size() ? oldSize - bytes.size() : 0;
    // Padding after a part line would join it.
    const bool padded = shorter == 0 || bytes.empty() || bytes.back() == '\n';
    if (!padded || bytes.size() + paddedLength(shorter) > pageSize()) return kTooLargeInPlace;
    const std::string image = std::string(bytes) + padding(shorter);
    if (const int e = sizeLimitError(image.size())) return e;
    if (const int e = reserveSpace(fd, image.size())) return e;
    if (const int e = writeAllAt(fd, image, 0)) return e;
    if (const int e = truncateTo(fd, bytes.size())) return e;
    if (const int e = syncFile(fd, false)) return e;
    return o.target.fd.close();
}

int write(Open& o, std::string_view bytes) {
    if (o.special) return writeSpecial(o, bytes);
    const int e = replace(o, bytes);
    return e == kCannotReplace ? rewriteInPlace(o, bytes) : e;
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
        const int e = guarded([&] { return write(*open_, bytes); });
        open_.reset();  // closes and unlocks
        return e == 0 ? FileWriteResult{true, true, {}} : failure(e, true);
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
