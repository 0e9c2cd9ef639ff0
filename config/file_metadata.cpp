#include "config/file_metadata.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "config/file_descriptor.h"

namespace zcod {
namespace {

// The flags an owner may set with chattr that change how the file is kept, not what it
// holds. Immutable and append-only files cannot be saved at all.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                              FS_NOCOMP_FL;

// Every extended attribute of from, POSIX ACLs included, set on to.
bool copyAttributes(int from, int to) {
    std::string names(XATTR_LIST_MAX, '\0');
    std::string value(XATTR_SIZE_MAX, '\0');
    const ssize_t listed = ::flistxattr(from, names.data(), names.size());
    if (listed < 0) return errno == ENOTSUP;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        const ssize_t size = ::fgetxattr(from, name, value.data(), value.size());
        if (size < 0 ||
            ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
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

// The bits a file created with 0666 in folder gets, the umask or the folder's default ACL
// applied: the kernel's own answer, from a nameless file it makes and drops at once where it
// can, else 0666 less the umask.
mode_t newFileMode(int folder) {
    const UniqueFd probe(openAt(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    struct stat st {};
    if (probe.valid() && ::fstat(probe.get(), &st) == 0) return st.st_mode & 0777;
    return 0666 & ~currentUmask();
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

void giveNewFileMode(int folder, int to) {
    static_cast<void>(::fchmod(to, newFileMode(folder)));  // vfat keeps no modes
}

}  // namespace zcod
