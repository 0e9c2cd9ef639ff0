/*
 * Creates a save's new file, nameless if possible, and later gives it the target's name. create
 * must succeed before takeName; the text is written through fd() in between. name_ links the
 * steps: while it is set, the file has a temporary name that takeName must rename and the
 * destructor must remove.
 */
#include "config/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <utility>

namespace zcod {
namespace {

constexpr int kNameAttempts = 8;  // a clash of 64 random bits is a name someone planted

// Tries take(name) under fresh hidden names of 64 random bits while the name is taken; the
// name it took.
template <class Take>
int underRandomName(std::string& taken, Take take) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::array<unsigned char, 8> bits{};
        const auto random = [&bits] { return ::getrandom(bits.data(), bits.size(), 0); };
        const ssize_t got = retryOnInterrupt(random);
        if (got < 0) return errno;
        if (got != static_cast<ssize_t>(bits.size())) return EIO;
        std::string name = ".zcod-";
        // Each byte gives two digits, 0x3f becoming "3f", so names always have 22 characters.
        for (const unsigned char b : bits) name.append({kHex[b >> 4U], kHex[b & 0xfU]});
        const int e = take(name);
        if (e == 0) taken = std::move(name);
        if (e != EEXIST) return e;
    }
    return EEXIST;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

int TemporaryFile::create() {
    // O_EXCL is left out because it would forbid linking the nameless file later.
    fd_ = UniqueFd(openAt(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.valid()) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return underRandomName(name_, [this](const std::string& name) {
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        fd_ = UniqueFd(openAt(folder_, name, kFlags, 0600));
        return fd_.valid() ? 0 : errno;
    });
}

int TemporaryFile::linkAs(const std::string& name) {
    // AT_EMPTY_PATH needs a capability; the /proc path serves everyone else.
    if (::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return errno;
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd_.get());
    // The /proc entry is a symbolic link, so it must be followed to reach the file itself.
    if (::linkat(AT_FDCWD, viaProc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

int TemporaryFile::takeName(const std::string& target) {
    if (name_.empty()) {
        const int e = linkAs(target);
        // On success name_ stays empty, so the destructor leaves the target alone.
        if (e != EEXIST) return e;
        const auto link = [this](const std::string& name) { return linkAs(name); };
        if (const int named = underRandomName(name_, link)) return named;
    }
    const auto rename = [&] { return ::renameat(folder_, name_.c_str(), folder_, target.c_str()); };
    if (retryOnInterrupt(rename) != 0) return errno;
    // The old name is gone; keeping it would make the destructor unlink a name this object no
    // longer owns.
    name_.clear();
    return 0;
}

}  // namespace zcod
