// A fresh folder per test (and for the core's benchmark and fuzzer), removed afterwards with
// everything in it; tests run in parallel.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zcod::test {

// Owns its folder from construction to destruction. Copying is deleted because two owners would
// both remove the same folder. An empty path_ means none could be made, which ok() tells.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        // mkdtemp writes the chosen name over the six X's, so it needs a buffer of its own to
        // change; path_ is set only once the folder exists.
        std::string pattern = (parent / "zcod-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        if (path_.empty()) return;
        std::error_code ignored;
        // A test may have taken away the owner's rights, and without them remove_all could not
        // list or empty the folder. Errors are dropped because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names in the folder, sorted: shows a temporary file left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::transform(std::filesystem::directory_iterator(path_),
                       std::filesystem::directory_iterator(), std::back_inserter(names),
                       [](const auto& e) { return e.path().filename().string(); });
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are written out
    // before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 gives 0644.
    return st.st_mode & 07777;
}

}  // namespace zcod::test
