// Replacing a file's contents so that a failed or killed save never leaves a damaged file.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "config/target_lock.h"

namespace zcod {

// The outcome of a finished write.
struct FileWriteResult {
    bool ok = false;
    bool opened = false;  // a file was created or opened for writing
    std::string reason;   // on failure: the system's error text; the caller names the file
};

// One save of one file: opening locks the existing target and changes nothing; commit()
// writes, and uses the save up. Neither waits on another program (half a second at most) nor
// throws. Links are followed, but not one that another user made in a sticky folder anyone
// may write to, which is refused. A device or FIFO is simply written. A regular file is
// written in one of two ways:
// - replaced by a new file, 0600 until its text is complete, then given the old file's owner,
//   group, mode and attributes, synced and renamed over it, the old file closed first;
// - where the new file cannot be all the old one was (other names, another owner, attributes
//   it cannot take, a folder that takes no new file) and old and new fit in one page: one
//   write at offset 0, padded with lines the server skips, then truncated and synced. Where
//   another machine's save ignores the lock (FUSE, NFS, SMB), the write is of one whole page
//   and nothing is truncated: the last of two saves holds the file whole, padding and all.
// Anything else is refused before any byte changes.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);

    // Whether the target was opened; when not, reason() is the failure to report.
    bool opened() const { return !error_; }
    const std::string& reason() const { return reason_; }

    // Writes bytes in full. SIGPIPE and SIGXFSZ cannot end the program meanwhile: they come
    // back as the write's error.
    FileWriteResult commit(std::string_view bytes) &&;

private:
    SaveTarget target_;
    std::error_code error_;
    std::string reason_;
};

// Opens and commits in one call.
FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace zcod
