#include "config/file_replacement.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "config/file_descriptor.h"
#include "config/file_metadata.h"
#include "config/target_lock.h"
#include "config/temporary_file.h"
#include "config/write_signals.h"

namespace zcod {
namespace {

constexpr int kMaxLinkDepth = 40;
constexpr std::size_t kOnePage = 4096;  // no Linux page is smaller

// The save's own failure, beside the lock's and the system's.
constexpr int kTooLargeInPlace = -102;
// Not a failure: the new file cannot be everything the old one was.
constexpr int kCannotReplace = -1;

// The caller names the file; the reason says only what went wrong. Out of memory for the
// reason itself leaves it empty.
std::string reasonFor(int error) noexcept try {
    const std::string what =
        error == kInUse               ? "it is in use by another program"
        : error == kReplacedMeanwhile ? "it was replaced by another while it was being opened"
        : error == kTooLargeInPlace
            ? "it has other names or another owner, or cannot otherwise be replaced by a new "
              "file, and is too large to rewrite safely in place; it was left as it was. Save "
              "under a new name"
            : errorText(error);
    return "Could not write the file: " + what + ".";
} catch (...) {
    return {};
}

// The file to be written, after following symbolic links; a link pointing nowhere names the
// file to create, as an ordinary open would.
struct Target {
    std::filesystem::path path;
    std::optional<struct stat> existing;  // its status, when it exists
    int error = 0;
};

Target resolveTarget(std::filesystem::path path) {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return {path, std::nullopt, errno == ENOENT ? 0 : errno};
        }
        if (!S_ISLNK(st.st_mode)) return {path, st, 0};
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) return {path, std::nullopt, error.value()};
        // A relative link is read from the link's folder; an absolute one replaces the path.
        path = path.parent_path() / link;
    }
    return {path, std::nullopt, ELOOP};
}

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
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

// A size limit fails before any byte changes, as the write would stop half-way: EFBIG when
// size is over RLIMIT_FSIZE, else 0.
int sizeLimitError(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return size > limit.rlim_cur ? EFBIG : 0;
}

int openSave(const std::string& path, LockedTarget& t) {
    if (path.empty()) return ENOENT;
    const Target target = resolveTarget(path);
    if (target.error != 0) return target.error;
    if (target.existing && S_ISDIR(target.existing->st_mode)) return EISDIR;
    t.name = target.path.filename().string();
    if (t.name.empty()) return EISDIR;
    const std::string folder = target.path.parent_path().string();
    t.folder = UniqueFd(openFolder(folder.empty() ? "." : folder));
    if (!t.folder.valid()) return errno;
    if (!target.existing) return 0;
    // Root may open any file for writing: the mode bits alone make it read-only.
    const mode_t mode = target.existing->st_mode;
    if (S_ISREG(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    return lockTarget(t);
}

// A device or a FIFO is written as it is.
int writeSpecial(LockedTarget& t, std::string_view bytes) {
    const int fd = t.fd.get();
    if (const int e = writeAll(fd, bytes, -1)) return e;
    if (const int e = syncFile(fd, true)) return e;
    return t.fd.close();
}

// The old file's inode flags before the text, its ownership once the text is complete; a
// new file just its mode.
int writeTemporary(const LockedTarget& t, const TemporaryFile& temp, std::string_view bytes) {
    const int from = t.fd.get();
    if (from >= 0 && !carryFlags(from, temp.fd())) return kCannotReplace;
    if (const int e = writeAll(temp.fd(), bytes, -1)) return e;
    if (from < 0) {
        giveNewFileMode(t.folder.get(), temp.fd());
    } else if (!carryOwnership(from, t.st, temp.fd())) {
        return kCannotReplace;
    }
    return syncFile(temp.fd(), false);
}

// The first way: a new file renamed over the old one. kCannotReplace where the new file
// cannot be everything the old one was.
int replace(const LockedTarget& t, std::string_view bytes) {
    const bool existing = t.fd.valid();
    if (existing && t.st.st_nlink > 1) return kCannotReplace;  // every name must see it
    TemporaryFile temp(t.folder.get());
    if (const int e = temp.create()) {
        return existing && isPermissionError(e) ? kCannotReplace : e;  // the folder refuses
    }
    if (const int e = writeTemporary(t, temp, bytes)) return e;
    const int e = temp.takeName(t.name);  // a new file made meanwhile is replaced too
    // A sticky folder lets us write another user's file but not replace it.
    if (existing && isPermissionError(e)) return kCannotReplace;
    if (e != 0) return e;
    syncFile(t.folder.get(), true);  // the rename's durability; the new file is there anyway
    return 0;
}

// The second way: old and new within one page, one pwrite at offset 0 covers the old length,
// the shorter new text followed by lines the server skips, then the truncate. The kernel
// copies one page whole, so a kill leaves the old file or the new one, with or without that
// padding. Anything larger is refused before any byte changes.
int rewriteInPlace(LockedTarget& t, std::string_view bytes) {
    const int fd = t.fd.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const auto oldSize = static_cast<std::size_t>(st.st_size);
    const std::size_t shorter = oldSize > bytes.size() ? oldSize - bytes.size() : 0;
    // Padding after a part line would join it.
    const bool padded = shorter == 0 || bytes.empty() || bytes.back() == '\n';
    if (!padded || bytes.size() + paddedLength(shorter) > kOnePage) return kTooLargeInPlace;
    const std::string image = std::string(bytes) + padding(shorter);
    if (const int e = sizeLimitError(image.size())) return e;
    if (const int e = writeAll(fd, image, 0)) return e;
    const auto truncate = [&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); };
    if (shorter > 0 && retryOnInterrupt(truncate) != 0) return errno;
    if (const int e = syncFile(fd, false)) return e;
    return t.fd.close();
}

int write(LockedTarget& t, std::string_view bytes) {
    if (t.fd.valid() && !S_ISREG(t.st.st_mode)) return writeSpecial(t, bytes);
    const int e = replace(t, bytes);
    return e == kCannotReplace ? rewriteInPlace(t, bytes) : e;
}

// No exception crosses into the window: the only one the steps can raise is running out of
// memory, a failure like any other.
template <class Step>
int orOutOfMemory(Step step) noexcept try {
    return step();
} catch (...) {
    return ENOMEM;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) {
    const int e = orOutOfMemory([&] { return openSave(path, target_); });
    opened_ = e == 0;
    if (!opened_) {
        target_ = LockedTarget();
        reason_ = reasonFor(e);
    }
}

FileWriteResult FileReplacement::commit(std::string_view bytes) {
    if (!opened_) return {false, false, reason_};
    const WriteSignalsHeld signalsHeld;
    const bool once = target_.folder.valid();  // a second commit has nothing to write
    const int e = once ? orOutOfMemory([&] { return write(target_, bytes); }) : EBADF;
    target_ = LockedTarget();  // closes and unlocks
    return {e == 0, true, e == 0 ? std::string() : reasonFor(e)};
}

FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    return file.commit(bytes);
}

}  // namespace zcod
