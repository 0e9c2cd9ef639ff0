// Preloaded into a save run by the fault tests: every call that changes a file sleeps
// ZCOD_SLOW_US microseconds before it runs, and a write longer than a page is cut at the next
// page boundary (a short write, as the kernel may give), so a kill lands between any two
// steps and inside large writes. The calls themselves are the real ones.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

void slowDown() {
    static const long micros = [] {
        const char* value = std::getenv("ZCOD_SLOW_US");  // NOLINT(concurrency-mt-unsafe)
        return value == nullptr ? 1000L : std::strtol(value, nullptr, 10);
    }();
    const timespec delay{micros / 1000000, (micros % 1000000) * 1000};
    nanosleep(&delay, nullptr);
}

constexpr size_t kPage = 4096;

size_t toPageEnd(off_t offset, size_t count) {
    const size_t left = kPage - static_cast<size_t>(offset) % kPage;
    return count > left ? left : count;
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));  // NOLINT: the C API's own cast
}

}  // namespace

extern "C" {

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): the C library's names
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    slowDown();
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(
        fd, buffer, toPageEnd(offset, count), offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    return pwrite(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    slowDown();
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return real<ssize_t (*)(int, const void*, size_t)>("write")(
        fd, buffer, at < 0 ? count : toPageEnd(at, count));
}

int ftruncate(int fd, off_t length) {
    slowDown();
    return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int fsync(int fd) {
    slowDown();
    return real<int (*)(int)>("fsync")(fd);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    slowDown();
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                         to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    slowDown();
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from,
                                                                            toFolder, to, flags);
}

// NOLINTEND(readability-inconsistent-declaration-parameter-name)
}  // extern "C"
