#include "config/file_metadata.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace zcod {
namespace {

// The flags an owner may set with chattr that change how the file is kept, not what it
// holds. Immutable and append-only files cannot be saved at all.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                              FS_NOCOMP_FL;

// Every extended attribute of from, POSIX ACLs included, set on to.
bool copyAttributes(int from, int to) {
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize < 0) return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got < 0) return false;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0) return false;
        std::string value(static_cast<std::size_t>(valueSize), '\0');
        const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
        if (read < 0) return false;
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0) {
            return false;
        }
    }
    return true;
}

// An ordinary user may give the file only a group of their own; what did not take shows in
// the check after everything is set.
void copyOwner(int to, const struct stat& old) {
    if (::fchown(to, old.st_uid, old.st_gid) != 0) {
        static_cast<void>(::fchown(to, static_cast<uid_t>(-1), old.st_gid));
    }
}

// Read from /proc where it can be: umask() itself changes it for every thread meanwhile.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

bool carryFlags(int from, int to) {
    int old = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &old) != 0) return true;  // no inode flags here
    int now = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return (old & kCarriedFlags) == 0;
    const int wanted = (now & ~kCarriedFlags) | (old & kCarriedFlags);
    if (wanted != now && ::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    if (::ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return false;
    return (now & kCarriedFlags) == (old & kCarriedFlags);
}

bool carryOwnership(int from, const struct stat& old, int to) {
    copyOwner(to, old);
    // After the owner, which clears the set-id bits; before the ACL, which sets the group bits.
    // A file system that keeps no modes (vfat) refuses it: the check below tells.
    static_cast<void>(::fchmod(to, old.st_mode & 07777));
    if (!copyAttributes(from, to)) return false;
    struct stat now {};
    if (::fstat(to, &now) != 0) return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

void giveNewFileMode(int to) {
    static_cast<void>(::fchmod(to, 0666 & ~currentUmask()));  // vfat keeps no modes
}

}  // namespace zcod
