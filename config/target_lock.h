// The lock on the file a save writes: two saves of one file run one after the other.
#pragma once

#include <sys/stat.h>

#include <string>

#include "config/file_descriptor.h"

namespace zcod {

// Failures of the lock's own, beside the system's (errno values are positive).
constexpr int kInUse = -100;
constexpr int kReplacedMeanwhile = -101;

// The file a save writes, links followed.
struct LockedTarget {
    UniqueFd folder;
    std::string name;  // in folder
    UniqueFd fd;       // the existing file, open for writing and locked; invalid for a new file
    struct stat st {};
};

// Opens the existing file t.name in t.folder for writing and locks it (flock), not following
// a link swapped in meanwhile: another program's lease or lock is given half a second, then
// kInUse; a FIFO without a reader fails at once. When a save replaced the file meanwhile, the
// new one is locked instead. A name that stays gone is a new file: 0 and no descriptor.
int lockTarget(LockedTarget& t);

}  // namespace zcod
