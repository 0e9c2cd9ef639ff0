// A FUSE file system of the save's tests: BACKING served on MOUNTPOINT as it is, except that
// the calls named fail with EIO on files whose name starts with PREFIX, as a network file
// system reports a write-back error: "flush" at close, "fsync" at a sync. Runs in the
// background once mounted; umount ends it.
//   failing_fs BACKING MOUNTPOINT flush|fsync PREFIX
#define FUSE_USE_VERSION 35  // NOLINT(cppcoreguidelines-macro-usage): the API version libfuse reads
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Faults {
    std::string backing;
    std::string call;
    std::string prefix;
};

Faults& faults() {
    static Faults f;
    return f;
}

std::string real(const char* path) {
    return faults().backing + path;
}

int result(int r) {
    return r < 0 ? -errno : 0;
}

bool fails(const char* call, const char* path) {
    const std::string whole(path);
    const std::string name = whole.substr(whole.rfind('/') + 1);
    return faults().call == call && name.rfind(faults().prefix, 0) == 0;
}

int onGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi != nullptr) return result(::fstat(static_cast<int>(fi->fh), st));
    return result(::lstat(real(path).c_str(), st));
}

int onReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/,
              fuse_file_info* /*fi*/, fuse_readdir_flags /*flags*/) {
    DIR* dir = ::opendir(real(path).c_str());
    if (dir == nullptr) return -errno;
    // One thread serves the mount (-s), so readdir's static buffer is ours alone.
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = ::readdir(dir)) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay): the C API's name
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    ::closedir(dir);
    return 0;
}

int onOpen(const char* path, fuse_file_info* fi) {
    const int fd = ::open(real(path).c_str(), fi->flags & ~O_NONBLOCK);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int onCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::open(real(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int onRead(const char* /*path*/, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int onWrite(const char* /*path*/, const char* buffer, size_t size, off_t offset,
            fuse_file_info* fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int onFlush(const char* path, fuse_file_info* /*fi*/) {
    return fails("flush", path) ? -EIO : 0;
}

int onRelease(const char* /*path*/, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int onFsync(const char* path, int /*dataOnly*/, fuse_file_info* fi) {
    if (fails("fsync", path)) return -EIO;
    return result(::fsync(static_cast<int>(fi->fh)));
}

int onTruncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi != nullptr) return result(::ftruncate(static_cast<int>(fi->fh), size));
    return result(::truncate(real(path).c_str(), size));
}

int onRename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) return -EINVAL;
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

int onLink(const char* from, const char* to) {
    return result(::link(real(from).c_str(), real(to).c_str()));
}

int onUnlink(const char* path) {
    return result(::unlink(real(path).c_str()));
}

int onMkdir(const char* path, mode_t mode) {
    return result(::mkdir(real(path).c_str(), mode));
}

int onRmdir(const char* path) {
    return result(::rmdir(real(path).c_str()));
}

int onChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    if (fi != nullptr) return result(::fchmod(static_cast<int>(fi->fh), mode));
    return result(::chmod(real(path).c_str(), mode));
}

int onChown(const char* path, uid_t owner, gid_t group, fuse_file_info* fi) {
    if (fi != nullptr) return result(::fchown(static_cast<int>(fi->fh), owner, group));
    return result(::lchown(real(path).c_str(), owner, group));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): libfuse's signature
int onUtimens(const char* path, const timespec times[2], fuse_file_info* /*fi*/) {
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int onStatfs(const char* path, struct statvfs* st) {
    return result(::statvfs(real(path).c_str(), st));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        static_cast<void>(
            std::fputs("usage: failing_fs BACKING MOUNTPOINT flush|fsync PREFIX\n", stderr));
        return 2;
    }
    faults() = Faults{argv[1], argv[3], argv[4]};
    fuse_operations ops{};
    ops.getattr = onGetattr;
    ops.readdir = onReaddir;
    ops.open = onOpen;
    ops.create = onCreate;
    ops.read = onRead;
    ops.write = onWrite;
    ops.flush = onFlush;
    ops.release = onRelease;
    ops.fsync = onFsync;
    ops.truncate = onTruncate;
    ops.rename = onRename;
    ops.link = onLink;
    ops.unlink = onUnlink;
    ops.mkdir = onMkdir;
    ops.rmdir = onRmdir;
    ops.chmod = onChmod;
    ops.chown = onChown;
    ops.utimens = onUtimens;
    ops.statfs = onStatfs;
    // Other users may use it; the kernel checks their permissions against the modes.
    std::string program = argv[0];
    std::string options = "-oallow_other,default_permissions";
    std::string oneThread = "-s";
    std::array<char*, 4> args{program.data(), options.data(), oneThread.data(), argv[2]};
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
