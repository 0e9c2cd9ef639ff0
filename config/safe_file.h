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
    std::string reason;   // on failure: the path and the system's error text
};

// One save of one file, in two steps: opening claims the target (an advisory lock on it and a
// place for the new bytes) without changing anything; commit() writes. Dropped without a
// commit, it leaves the target as it was and no temporary file.
//
// A regular file is replaced atomically: a new file is written in the target's folder,
// synced and renamed over it, with the old file's permission bits, extended attributes and
// ACLs (and, as root, its owner). A symbolic link is followed and stays a link. A file that
// cannot be renamed over (a device, a FIFO, a file with several names, a folder that refuses
// the new file or the rename, attributes that cannot be copied) is written in place: space is
// reserved first and the old bytes are put back when a later step fails.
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
    std::string path_;
    std::string reason_;
    bool opened_ = false;
    std::unique_ptr<Open> open_;
};

// Opens and commits in one call.
FileWriteResult replaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace zcod
