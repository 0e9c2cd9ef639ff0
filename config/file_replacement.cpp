#include "config/file_replacement.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "config/file_descriptor.h"
#include "config/file_metadata.h"
#include "config/save_error.h"
#include "config/target_lock.h"
#include "config/temporary_file.h"
#include "config/write_signals.h"

namespace zcod {
namespace {

constexpr int kMaxLinkDepth = 40;
constexpr std::size_t kOnePage = 4096;  // no Linux page is smaller

// File systems whose flock another machine's save does not see: FUSE keeps it within one
// mount, NFS and SMB may emulate it locally (by mount option).
constexpr std::array<std::uint32_t, 5> kLocksStayLocal{
    FUSE_SUPER_MAGIC, NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC};

// Taken for such a file system when it cannot be told, the safe side.
bool locksStayLocal(int folder) {
    struct statfs fs {};
    if (::fstatfs(folder, &fs) != 0) return true;
    const auto type = static_cast<std::uint32_t>(fs.f_type);
    return std::find(kLocksStayLocal.begin(), kLocksStayLocal.end(), type) != kLocksStayLocal.end();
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

// As the kernel's fs.protected_symlinks guard, whatever it is set to: a link in a sticky
// folder anyone may write to is followed only when it is the user's or the folder owner's.
std::error_code mayFollow(const std::filesystem::path& link, const struct stat& st) {
    const std::filesystem::path parent = link.parent_path();
    struct stat folder {};
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return systemError(errno);
    constexpr mode_t kOpenToAll = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & kOpenToAll) != kOpenToAll) return {};
    if (st.st_uid == ::geteuid() || st.st_uid == folder.st_uid) return {};
    return SaveError::LinkOfAnotherUser;
}

// The folder and name of path, and its status, into t.
std::error_code take(const std::filesystem::path& path, const struct stat& st, SaveTarget& t) {
    if (S_ISDIR(st.st_mode)) return systemError(EISDIR);
    t.name = path.filename().string();
    if (t.name.empty()) return systemError(EISDIR);
    const std::string folder = path.parent_path().string();
    t.folder = UniqueFd(openFolder(folder.empty() ? "." : folder));
    if (!t.folder.valid()) return systemError(errno);
    t.locksStayLocal = locksStayLocal(t.folder.get());
    t.st = st;
    return {};
}

// The file to be written, after following symbolic links; a link pointing nowhere names the
// file to create, as an ordinary open would.
std::error_code resolveTarget(std::filesystem::path path, SaveTarget& t) {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return errno == ENOENT ? take(path, {}, t) : systemError(errno);
        }
        if (!S_ISLNK(st.st_mode)) return take(path, st, t);
        if (const std::error_code e = mayFollow(path, st)) return e;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) return error;
        // A relative link is read from the link's folder; an absolute one replaces the path.
        path = path.parent_path() / link;
    }
    return systemError(ELOOP);
}

std::error_code openSave(const std::string& path, SaveTarget& t) {
    if (path.empty()) return systemError(ENOENT);
    if (const std::error_code e = resolveTarget(path, t)) return e;
    if (!t.exists()) return {};
    // Root may open any file for writing: the mode bits alone make it read-only.
    const mode_t mode = t.st.st_mode;
    if (S_ISREG(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return systemError(EACCES);
    return lockTarget(t);
}

// A line takes two bytes at least, a comment four.
std::size_t paddedLength(std::size_t length) {
    return length == 1 || length == 3 ? length + 1 : length;
}

// Whole CR LF lines the server skips, paddedLength(length) bytes: what follows a shorter new
// text where the old one stood.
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

// A device or a FIFO is written as it is.
std::error_code writeSpecial(SaveTarget& t, std::string_view bytes) {
    const int fd = t.file.get();
    if (const int e = writeAll(fd, bytes, -1)) return systemError(e);
    if (const int e = syncFile(fd, true)) return systemError(e);
    return systemError(t.file.close());
}

// What replacing by a new file gave; not possible where the new file cannot be everything
// the old one was, which is then rewritten in place.
struct Replacement {
    bool possible = true;
    std::error_code error;
};

Replacement notPossible() {
    return {false, {}};
}

Replacement failed(int error) {
    return {true, systemError(error)};
}

// The old file's inode flags before the text, its ownership once the text is complete; a
// new file just its mode. Not yet synced.
Replacement writeTemporary(const SaveTarget& t, const TemporaryFile& temp, std::string_view bytes) {
    const int from = t.file.get();
    if (from >= 0 && !carryFlags(from, temp.fd())) return notPossible();
    if (const int e = writeAll(temp.fd(), bytes, -1)) return failed(e);
    if (from < 0) {
        giveNewFileMode(t.folder.get(), temp.fd());
    } else if (!carryOwnership(from, t.st, temp.fd())) {
        return notPossible();
    }
    return {};
}

// The first way: a new file renamed over the old one.
Replacement replace(SaveTarget& t, std::string_view bytes) {
    const bool existing = t.file.valid();
    if (existing && t.st.st_nlink > 1) return notPossible();  // every name must see it
    TemporaryFile temp(t.folder.get());
    if (const int e = temp.create()) {
        return existing && isPermissionError(e) ? notPossible() : failed(e);  // the folder refuses
    }
    if (const Replacement r = writeTemporary(t, temp, bytes); !r.possible || r.error) return r;
    // Everything taken from the old file, it is closed and so unlocked before the rename: FUSE
    // would move a file still open aside to .fuse_hidden first, leaving the name empty. Closed
    // before the sync, so that FUSE, which is told of a close afterwards, has had a round trip
    // to take it in. The close cannot fail the save: nothing was written through it.
    static_cast<void>(t.file.close());
    if (const int e = syncFile(temp.fd(), false)) return failed(e);
    const int e = temp.takeName(t.name);  // a new file made meanwhile is replaced too
    // A sticky folder lets us write another user's file but not replace it; nor remove our
    // new file once it has their owner, unless it is ours again.
    if (existing && isPermissionError(e)) {
        static_cast<void>(::fchown(temp.fd(), ::geteuid(), ::getegid()));
        return notPossible();
    }
    if (e != 0) return failed(e);
    syncFile(t.folder.get(), true);  // the rename's durability; the new file is there anyway
    return {};
}

// The second way: old and new within one page, one pwrite at offset 0 covers the old length,
// the shorter new text followed by lines the server skips, then the truncate. The kernel
// copies one page whole, so a kill leaves the old file or the new one, with or without that
// padding. Where another machine's save ignores the lock, the write is of the whole page and
// there is no truncate, which could cut the other's text: the later of two writes holds the
// file whole. Anything larger is refused before any byte changes.
std::error_code rewriteInPlace(SaveTarget& t, std::string_view bytes) {
    const int fd = t.file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return systemError(errno);
    const auto oldSize = static_cast<std::size_t>(st.st_size);
    const std::size_t length = std::max(oldSize, t.locksStayLocal ? kOnePage : bytes.size());
    const std::size_t shorter = length > bytes.size() ? length - bytes.size() : 0;
    // Padding after a part line would join it.
    const bool padded = shorter == 0 || bytes.empty() || bytes.back() == '\n';
    if (!padded || bytes.size() + paddedLength(shorter) > kOnePage) {
        return SaveError::TooLargeInPlace;
    }
    const std::string image = std::string(bytes) + padding(shorter);
    if (const int e = sizeLimitError(image.size())) return systemError(e);
    if (const int e = writeAll(fd, image, 0)) return systemError(e);
    const auto truncate = [&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); };
    if (shorter > 0 && !t.locksStayLocal && retryOnInterrupt(truncate) != 0) {
        return systemError(errno);
    }
    if (const int e = syncFile(fd, false)) return systemError(e);
    return systemError(t.file.close());
}

std::error_code write(SaveTarget& t, std::string_view bytes) {
    if (t.file.valid() && !S_ISREG(t.st.st_mode)) return writeSpecial(t, bytes);
    const Replacement replaced = replace(t, bytes);
    if (replaced.possible) return replaced.error;
    // Closed for a rename the folder then refused, the old file is locked anew.
    if (!t.file.valid()) {
        if (const std::error_code e = lockTarget(t)) return e;
        if (!t.file.valid()) return systemError(ENOENT);  // deleted meanwhile
    }
    return rewriteInPlace(t, bytes);
}

// No exception crosses into the window: the only one the steps can raise is running out of
// memory, a failure like any other.
template <class Step>
std::error_code orOutOfMemory(Step step) noexcept try {
    return step();
} catch (...) {
    return systemError(ENOMEM);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path)
    : error_(orOutOfMemory([&] { return openSave(path, target_); })) {
    if (!error_) return;
    target_ = SaveTarget();
    reason_ = reasonFor(error_);
}

FileWriteResult FileReplacement::commit(std::string_view bytes) && {
    if (error_) return {false, false, reason_};
    SaveTarget target = std::move(target_);  // closed and unlocked when the commit ends
    const WriteSignalsHeld signalsHeld;
    const std::error_code e = orOutOfMemory([&] { return write(target, bytes); });
    return {!e, true, e ? reasonFor(e) : std::string()};
}

FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes) {
    return FileReplacement(path).commit(bytes);
}

}  // namespace zcod
