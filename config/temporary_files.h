// The save's own files in a folder: their names, their locks, and the clean-up of those a
// killed save left.
//
// Each temporary name is locked (flock) by the save that made it for as long as it exists, so
// a name nobody holds was left by a killed save and any later save in the folder clears it.
// The lock and the lock holder's name are one feature: only the holder of the target's lock
// uses the name made from the target's name, so the next holder may take that name back, and
// a copy of the old file kept under it stays until the next save of that file.
#pragma once

#include <string>

namespace zcod {

constexpr int kTemporaryNameAttempts = 100;

// 0 when fd is locked exclusively or its file system has no advisory locks; else
// EWOULDBLOCK while someone else holds it.
int lockNow(int fd);

// A short random name, fixed in length, so any name the folder takes can be saved beside it.
std::string temporaryName();

// The name the holder of target's lock gives its new file.
std::string lockedTemporaryName(const std::string& target);

// Where the old file's copy is kept while a large file is rewritten in place; key is the
// target's name in its folder, or its whole path in the runtime folder.
std::string copyName(const std::string& key);

// Removes name when it is a temporary file no running save holds.
void removeIfAbandoned(int folder, const std::string& name);

// Removes every temporary file in folder that no running save holds.
void clearAbandonedTemporaries(int folder);

}  // namespace zcod
