// What a file carries besides its bytes, given to the file that replaces it.
#pragma once

#include <sys/stat.h>

namespace zcod {

// The inode flags a user may set (chattr), given while to is still empty: no-copy-on-write
// takes only then. False when one did not carry over.
bool carryFlags(int from, int to);

// The old file's owner, group, permission bits and extended attributes (ACLs included),
// given once the new text is complete. False when any of them did not carry over, so that
// the file can only be rewritten in place.
bool carryOwnership(int from, const struct stat& old, int to);

// A new file's permission bits in folder, as creating it with 0666 would give: 0666 less the
// umask, or as the folder's default ACL has it. Where the file system keeps no modes, its own.
void giveNewFileMode(int folder, int to);

}  // namespace zcod
