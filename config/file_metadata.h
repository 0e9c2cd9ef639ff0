// What a file carries besides its bytes, and what its file system does on a rewrite.
#pragma once

#include <sys/stat.h>

#include <string>

namespace zcod {

// Gives to the old file's owner, group, permission bits, extended attributes (ACLs
// included) and the inode flags a user may set. False when any of them did not carry over,
// so that only writing in place can keep them.
bool carryOver(int from, const struct stat& old, int to);

// Whether rewriting blocks fd already owns takes new space: a copy-on-write file system,
// unless the file is marked no-copy-on-write. A full disk then stops such a rewrite half-way.
bool rewriteTakesNewSpace(int fd);

}  // namespace zcod
