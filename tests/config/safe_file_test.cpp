#include "config/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): SIGXFSZ is POSIX's
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::ModeOf;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Strings = std::vector<std::string>;

const std::string kNew = "new contents\r\n";

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    TempDir dir;
};

TEST_F(SafeFileTest, CreatesANewFileWithTheUmaskAndLeavesNothingElse) {
    const mode_t old = ::umask(027);
    const FileWriteResult r = ReplaceFileContents(dir / "new.cfg", kNew);
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(ReadBytes(dir / "new.cfg"), kNew);
    EXPECT_EQ(ModeOf(dir / "new.cfg"), 0640U);
    EXPECT_EQ(dir.Entries(), Strings{"new.cfg"});
}

TEST_F(SafeFileTest, ReplacesALongerFileCompletelyAndKeepsItsMode) {
    const std::string path = dir / "old.cfg";
    WriteBytes(path, std::string(10000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const FileWriteResult r = ReplaceFileContents(path, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(ModeOf(path), 0640U);
    EXPECT_EQ(dir.Entries(), Strings{"old.cfg"});
}

TEST_F(SafeFileTest, MissingFolderFailsNamingThePath) {
    const std::string path = dir / "no such folder/server.cfg";
    const FileWriteResult r = ReplaceFileContents(path, kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.reason, "Could not write \"" + path + "\": No such file or directory.");
    EXPECT_EQ(dir.Entries(), Strings{});
}

// Root passes access(), so the mode bits alone must make the file read-only.
TEST_F(SafeFileTest, ReadOnlyFileIsRefusedAndKept) {
    const std::string path = dir / "locked.cfg";
    WriteBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const FileWriteResult r = ReplaceFileContents(path, kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.reason, "Could not write \"" + path + "\": Permission denied.");
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(ModeOf(path), 0444U);
    EXPECT_EQ(dir.Entries(), Strings{"locked.cfg"});
}

TEST_F(SafeFileTest, DirectoryIsRefused) {
    const FileWriteResult r = ReplaceFileContents(dir.path(), kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write \"" + dir.path() + "\": Is a directory.");
}

struct LinkCase {
    const char* name;
    bool targetExists;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SymlinkTest : public SafeFileTest, public ::testing::WithParamInterface<LinkCase> {};

// The file the link names gets the contents, also when it does not exist yet; the link stays.
TEST_P(SymlinkTest, FollowsTheLink) {
    const std::string real = dir / "real.cfg";
    const std::string link = dir / "link.cfg";
    const LinkCase& c = GetParam();
    if (c.targetExists) WriteBytes(real, "old");
    ASSERT_EQ(::symlink("real.cfg", link.c_str()), 0);
    const FileWriteResult r = ReplaceFileContents(link, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real.cfg");
    EXPECT_EQ(ReadBytes(real), kNew);
    EXPECT_EQ(dir.Entries(), (Strings{"link.cfg", "real.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(Links, SymlinkTest,
                         ::testing::Values(LinkCase{"ToAFile", true}, LinkCase{"Dangling", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that stops half-way (here at the file size limit) leaves the old file and no
// temporary file.
TEST_F(SafeFileTest, FailureHalfWayKeepsTheOldFile) {
    const std::string path = dir / "server.cfg";
    WriteBytes(path, "old");
    const std::string big(std::size_t{64} * 1024, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(2);
        }
        const FileWriteResult r = ReplaceFileContents(path, big);
        const bool expected =
            !r.ok && r.opened && r.reason == "Could not write \"" + path + "\": File too large.";
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail as expected, 2: no limit";
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(dir.Entries(), Strings{"server.cfg"});
}

TEST(SafeFileInPlace, DeviceWriteErrorIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const FileWriteResult r = ReplaceFileContents("/dev/full", kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.reason, "Could not write \"/dev/full\": No space left on device.");
}

// Nobody reads the FIFO: the save must fail instead of waiting for ever.
TEST_F(SafeFileTest, FifoWithoutReaderFailsAtOnce) {
    const std::string path = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const FileWriteResult r = ReplaceFileContents(path, kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write \"" + path + "\": No such device or address.");
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// A writable file in a folder the user may not write cannot be renamed over: it is written
// in place. Root may write any folder, so the child drops to an ordinary user.
TEST_F(SafeFileTest, WritableFileInLockedFolderIsWrittenInPlace) {
    const std::string path = dir / "server.cfg";
    WriteBytes(path, std::string(500, 'x'));
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        const FileWriteResult r = ReplaceFileContents(path, kNew);
        ::_exit(r.ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the in-place write failed";
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(dir.Entries(), Strings{"server.cfg"});
}

}  // namespace
}  // namespace zcod
