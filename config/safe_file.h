// Replacing a file's contents so that a failed save never leaves a damaged file.
#pragma once

#include <string>
#include <string_view>

namespace zcod {

struct FileWriteResult {
    bool ok = false;
    bool opened = false;  // a file was created or opened for writing
    std::string reason;   // on failure: the path and the system's error text
};

// Writes bytes to path in full. A regular file is replaced atomically: a temporary file in
// the same folder is written, synced and renamed over it, keeping the old file's permission
// bits (and, as root, its owner). A symbolic link is followed and stays a link. What cannot
// be renamed over (a device, a FIFO, a file in a folder the user may not write) is written
// in place. On failure no temporary file is left and a replaced file is as it was.
FileWriteResult ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace zcod
