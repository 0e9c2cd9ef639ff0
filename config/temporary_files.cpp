/*
 * Makes the names a save gives its temporary files and deletes those that nobody holds locked.
 * Random and hashed names share one prefix and have fixed lengths, which is how the clean-up
 * recognises them in a listing. It first gathers the matching names, then opens and locks each
 * file and unlinks it only if the name still leads to the file it locked.
 */
#include "config/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string_view>
#include <vector>

#include "config/file_descriptor.h"

namespace zcod {
namespace {

constexpr std::string_view kPrefix = ".zcod-";
constexpr std::string_view kCopySuffix = ".old";
constexpr std::size_t kRandomLength = 8;
constexpr std::size_t kHashLength = 16;

}  // namespace

int lockNow(int fd) {
    if (retryOnInterrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
    // Any error but EWOULDBLOCK also gives 0, so a 0 does not prove that a lock is held.
    return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

std::string temporaryName() {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name(kPrefix);
    for (std::size_t i = 0; i < kRandomLength; ++i) name += kAlphabet[pick(device)];
    return name;
}

std::string lockedTemporaryName(const std::string& target) {
    const std::uint64_t hash = std::accumulate(  // FNV-1a
        target.begin(), target.end(), std::uint64_t{14695981039346656037U},
        [](std::uint64_t h, char c) {
            // Without the cast, a negative char would be sign-extended and flip the upper 56 bits
            // as well.
            return (h ^ static_cast<unsigned char>(c)) * 1099511628211U;
        });
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string name(kPrefix);
    // Goes from the top four bits down, leading zeros included: shifts 60 to 0 give 16 digits, the
    // kHashLength that isTemporaryName expects.
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xfU];
    return name;
}

std::string copyName(const std::string& key) {
    return lockedTemporaryName(key) + std::string(kCopySuffix);
}

namespace {

bool isTemporaryName(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view rest = name.substr(kPrefix.size());
    // A copyName has 20 characters after the prefix, so the clean-up passes over it.
    return (rest.size() == kRandomLength || rest.size() == kHashLength) &&
           std::all_of(rest.begin(), rest.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace

void removeIfAbandoned(int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that bears such a name, and O_NOFOLLOW
    // refuses a symbolic link.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const UniqueFd fd(openAt(folder, name, kFlags));
    if (!fd.valid()) return;
    // Unlike lockNow, every failure counts as held here, so without lock support the file stays.
    if (retryOnInterrupt([&fd] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) return;
    struct stat held {};
    struct stat named {};
    // Locked now, it cannot be given this name again before the check below.
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(held, named)) {
        return;
    }
    ::unlinkat(folder, name.c_str(), 0);
}

void clearAbandonedTemporaries(int folder) {
    const int listing = openAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;  // an unreadable folder cannot be listed
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), &::closedir);
    // Only a successful fdopendir takes over the descriptor; on failure it must be closed by hand.
    if (!dir) {
        ::close(listing);
        return;
    }
    // Names are copied because the next readdir may overwrite the entry, and removal waits until
    // the listing is finished.
    std::vector<std::string> names;
    // The stream is this function's own, so readdir is safe here.
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = ::readdir(dir.get())) {  // NOLINT(concurrency-mt-unsafe)
        const std::string_view name(static_cast<const char*>(entry->d_name));
        if (isTemporaryName(name)) names.emplace_back(name);
    }
    for (const std::string& name : names) removeIfAbandoned(folder, name);
}

}  // namespace zcod
