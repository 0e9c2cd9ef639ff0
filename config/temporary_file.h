// The new file a save writes before it takes the target's name.
#pragma once

#include <string>

#include "config/file_descriptor.h"

namespace zcod {

// Made in the target's folder with mode 0600, whatever the umask, so no one else can open it
// while it holds part of the text; nameless where the file system has O_TMPFILE. A name it
// takes is random (64 bits from getrandom, nothing of the target's), and removed with it
// unless it was renamed away: a save touches no file another save made.
class TemporaryFile {
public:
    explicit TemporaryFile(int folder) : folder_(folder) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // 0, or the error of the create.
    int create();
    int fd() const { return fd_.get(); }

    // Gives it the name target: a nameless file is linked there while the name is free, else
    // renamed over it, under a random name first; 0 or the error.
    int takeName(const std::string& target);

private:
    int linkAs(const std::string& name);

    int folder_;
    UniqueFd fd_;
    std::string name_;  // its own name in the folder, while it has one
};

}  // namespace zcod
