// Preloaded into a save run by the fault tests. Every call that changes a file (a create, a
// write, a truncate, a sync, a mode or owner change, a link, a rename, an unlink) runs for real,
// and around it:
//   ZCOD_SLOW_US=N      sleeps N microseconds before it (1000 when unset), so a kill lands
//                       between any two steps; a write longer than a page is cut at the next page
//                       boundary (a short write, as the kernel may give), so one lands inside it;
//   ZCOD_STOP_AFTER=N   stops the process (SIGSTOP) once the Nth such call has returned, for the
//                       test to look at the files and kill it there; ZCOD_STOP_AFTER=NAME once
//                       the first call of that name (as logged) has;
//   ZCOD_CALL_LOG=PATH  appends a line per call: its name, the device:inode it changed, and
//                       for a link or rename the new name, so a test can check their order;
//   ZCOD_STOP_BEFORE=NAME  stops the process before the first call of that name: flock, or
//                       open:FILE for the first open (creating or not) of a path ending in FILE,
//                       so a test can change the folder between two steps;
//   ZCOD_SHORT_WRITES=N cuts every write to N bytes at most, as a signal, a network file system
//                       or a full disk may; the caller must write the rest.
// Calls on standard input, output and error are the program's own talk and are not counted.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): raise is POSIX's here
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

long numberFrom(const char* name, long unset) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    return value == nullptr ? unset : std::strtol(value, nullptr, 10);
}

void slowDown() {
    static const long micros = numberFrom("ZCOD_SLOW_US", 1000);
    if (micros <= 0) return;
    const timespec delay{micros / 1000000, (micros % 1000000) * 1000};
    nanosleep(&delay, nullptr);
}

constexpr size_t kPage = 4096;

size_t toPageEnd(off_t offset, size_t count) {
    static const long most = numberFrom("ZCOD_SHORT_WRITES", 0);
    const size_t left = kPage - static_cast<size_t>(offset) % kPage;
    const size_t cut = count > left ? left : count;
    return most > 0 && cut > static_cast<size_t>(most) ? static_cast<size_t>(most) : cut;
}

// Before the call: stops the process at the first call that ZCOD_STOP_BEFORE names.
void stopBefore(const std::string& call) {
    static const char* wanted = std::getenv("ZCOD_STOP_BEFORE");  // NOLINT(concurrency-mt-unsafe)
    if (wanted == nullptr || call != wanted) return;
    wanted = nullptr;
    static_cast<void>(::raise(SIGSTOP));
}

// "open:" and the path's last part, as ZCOD_STOP_BEFORE names an open.
std::string openOf(const char* path) {
    const std::string whole(path);
    return "open:" + whole.substr(whole.rfind('/') + 1);
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));  // NOLINT: the C API's own cast
}

std::string idOf(const struct stat& st, bool found) {
    if (!found) return "-";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string idOfFd(int fd) {
    struct stat st {};
    return idOf(st, ::fstat(fd, &st) == 0);
}

std::string idAt(int folder, const char* name, int flags) {
    struct stat st {};
    return idOf(st, ::fstatat(folder, name, &st, flags) == 0);
}

// The log line goes out in one write of its own, past this shim, so it is never counted.
void logCall(const std::string& line) {
    static const char* path = std::getenv("ZCOD_CALL_LOG");  // NOLINT(concurrency-mt-unsafe)
    if (path == nullptr) return;
    const long fd =
        ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    static_cast<void>(::syscall(SYS_write, fd, text.data(), text.size()));
    ::syscall(SYS_close, fd);
}

// After the call: counts it and stops the process once the chosen one has run.
void counted(const char* name) {
    static const char* stopAfter = std::getenv("ZCOD_STOP_AFTER");  // NOLINT(concurrency-mt-unsafe)
    static long calls = 0;
    ++calls;
    if (stopAfter == nullptr) return;
    if (std::to_string(calls) == stopAfter || std::string(name) == stopAfter) {
        stopAfter = nullptr;
        static_cast<void>(::raise(SIGSTOP));
    }
}

bool isOwnTalk(int fd) {
    return fd >= 0 && fd <= 2;
}

template <class Call>
auto onFd(const char* name, int fd, Call call) {
    if (isOwnTalk(fd)) return call();
    slowDown();
    logCall(std::string(name) + " " + idOfFd(fd));
    const auto result = call();
    counted(name);
    return result;
}

bool creates(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE || (flags & O_TRUNC) != 0;
}

int openCounted(int folder, const char* path, int flags, mode_t mode) {
    using Open = int (*)(int, const char*, int, ...);
    stopBefore(openOf(path));
    if (!creates(flags)) return real<Open>("openat")(folder, path, flags, mode);
    slowDown();
    const int fd = real<Open>("openat")(folder, path, flags, mode);
    logCall(std::string("open ") + (fd >= 0 ? idOfFd(fd) : "-") + " " + path);
    counted("open");
    return fd;
}

mode_t modeArgument(int flags, va_list args) {
    return creates(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

}  // namespace

extern "C" {

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-bounds-array-to-pointer-decay,cert-dcl50-cpp):
// the C library's names and variadic opens
int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCounted(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCounted(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCounted(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCounted(folder, path, flags, mode);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return onFd("pwrite", fd, [&] {
        return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(
            fd, buffer, toPageEnd(offset, count), offset);
    });
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    return pwrite(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    const auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (isOwnTalk(fd)) return realWrite(fd, buffer, count);
    return onFd("write", fd, [&] {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        return realWrite(fd, buffer, at < 0 ? count : toPageEnd(at, count));
    });
}

int ftruncate(int fd, off_t length) {
    return onFd("ftruncate", fd,
                [&] { return real<int (*)(int, off_t)>("ftruncate")(fd, length); });
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    return onFd("fallocate", fd, [&] {
        return real<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
    });
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    return fallocate(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    return onFd("fallocate", fd, [&] {
        return real<int (*)(int, off_t, off_t)>("posix_fallocate")(fd, offset, length);
    });
}

int posix_fallocate64(int fd, off_t offset, off_t length) {
    return posix_fallocate(fd, offset, length);
}

int fsync(int fd) {
    return onFd("fsync", fd, [&] { return real<int (*)(int)>("fsync")(fd); });
}

int fdatasync(int fd) {
    return onFd("fdatasync", fd, [&] { return real<int (*)(int)>("fdatasync")(fd); });
}

int fchmod(int fd, mode_t mode) {
    return onFd("fchmod", fd, [&] { return real<int (*)(int, mode_t)>("fchmod")(fd, mode); });
}

int fchown(int fd, uid_t owner, gid_t group) {
    return onFd("fchown", fd,
                [&] { return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group); });
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    slowDown();
    const int follow = (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW;
    const std::string id = (flags & AT_EMPTY_PATH) != 0 && from[0] == '\0'
                               ? idOfFd(fromFolder)
                               : idAt(fromFolder, from, follow);
    logCall("linkat " + id + " " + to);
    const int result = real<int (*)(int, const char*, int, const char*, int)>("linkat")(
        fromFolder, from, toFolder, to, flags);
    counted("linkat");
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    slowDown();
    logCall("rename " + idAt(fromFolder, from, AT_SYMLINK_NOFOLLOW) + " " + to);
    const int result = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
    counted("rename");
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    return renameat2(fromFolder, from, toFolder, to, 0);
}

int rename(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int flock(int fd, int operation) {
    stopBefore("flock");
    return real<int (*)(int, int)>("flock")(fd, operation);
}

int unlinkat(int folder, const char* name, int flags) {
    slowDown();
    logCall("unlink " + idAt(folder, name, AT_SYMLINK_NOFOLLOW) + " " + name);
    const int result = real<int (*)(int, const char*, int)>("unlinkat")(folder, name, flags);
    counted("unlink");
    return result;
}

int unlink(const char* name) {
    return unlinkat(AT_FDCWD, name, 0);
}

// NOLINTEND(readability-inconsistent-declaration-parameter-name,cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-bounds-array-to-pointer-decay,cert-dcl50-cpp)
}  // extern "C"
