// Replacing a file's contents so that a failed save never leaves a damaged file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zcod {

// The outcome of a finished write.
struct FileWriteResult {
    bool ok = false;
    bool opened = false;  // a file was created or opened for writing
    std::string reason;   // on failure: the system's error text; the caller names the file
};

// One save of one file, in two steps: opening claims the target (an advisory lock on it and a
// place for the new bytes) without changing anything; commit() writes. Dropped without a
// commit, it leaves the target as it was and no temporary file. Neither step waits on another
// program (a lock or lease held is answered within half a second) nor throws.
//
// A regular file is replaced atomically: a new file is written in the target's folder,
// synced and renamed over it, but only when it carries the old file's owner, group, mode,
// extended attributes, ACLs and inode flags. A symbolic link is followed and stays a link.
// Any other file (a device, a FIFO, a file with several names, another user's, one in a
// folder that refuses the new file or the rename) is written in place, so that a kill leaves
// the old text or the new: a config-sized one in one page-sized write padded with lines the
// server skips, a larger one with a synced copy of its old text kept until it is complete. On
// a copy-on-write file system an in-place rewrite is refused before any byte changes.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    ~FileReplacement();

    // Whether the target was opened; when not, reason() is the failure to report.
    bool opened() const { return opened_; }
    const std::string& reason() const { return reason_; }

    // Writes bytes in full; only once. SIGPIPE and SIGXFSZ cannot end the program meanwhile:
    // they come back as the write's error.
    FileWriteResult commit(std::string_view bytes);

    struct Open;  // the descriptors and choices of an opened save

private:
    std::string reason_;
    bool opened_ = false;
    std::unique_ptr<Open> open_;
};

// Opens and commits in one call.
FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace zcod
