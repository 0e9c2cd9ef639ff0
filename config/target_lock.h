// The file a save writes, and the lock on it: two saves of one file on one machine run one
// after the other.
#pragma once

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "config/file_descriptor.h"

namespace zcod {

// One record of the target from the resolution of its links to the rename.
struct SaveTarget {
    UniqueFd folder;
    std::string name;             // in folder, links followed
    bool locksStayLocal = false;  // FUSE, NFS, SMB: another machine's save ignores the lock
    UniqueFd file;                // the existing file, open for writing and locked
    struct stat st {};            // its status; st_mode 0 while nothing has the name
    bool exists() const { return st.st_mode != 0; }
};

// Opens the existing file t.name in t.folder for writing and locks it (flock), not following
// a link swapped in meanwhile: another program's lease or lock is given half a second, then
// SaveError::InUse; a FIFO without a reader fails at once. When a save replaced the file
// meanwhile, the new one is locked instead. A name that stays gone is a new file: no error,
// no descriptor and st_mode 0.
std::error_code lockTarget(SaveTarget& t);

}  // namespace zcod
