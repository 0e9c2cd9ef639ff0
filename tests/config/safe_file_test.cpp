#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): SIGXFSZ is POSIX's
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/file_descriptor.h"
#include "config/file_replacement.h"
#include "tests/config/child_process.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::becomeNobody;
using test::expect;
using test::inChild;
using test::kNobody;
using test::modeOf;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Strings = std::vector<std::string>;

const std::string kNew = "new contents\r\n";

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    TempDir dir;
};

TEST_F(SafeFileTest, CreatesANewFileWithTheUmaskAndLeavesNothingElse) {
    const mode_t old = ::umask(027);
    const FileWriteResult r = replaceFileContents(dir / "new.cfg", kNew);
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(readBytes(dir / "new.cfg"), kNew);
    EXPECT_EQ(modeOf(dir / "new.cfg"), 0640U);
    EXPECT_EQ(dir.entries(), Strings{"new.cfg"});
}

TEST_F(SafeFileTest, ReplacesALongerFileCompletelyAndKeepsItsMode) {
    const std::string path = dir / "old.cfg";
    writeBytes(path, std::string(10000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const FileWriteResult r = replaceFileContents(path, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(modeOf(path), 0640U);
    EXPECT_EQ(dir.entries(), Strings{"old.cfg"});
}

// The window names the file; the reason says only what went wrong.
TEST_F(SafeFileTest, MissingFolderFailsWithAReasonNamingNoPath) {
    const std::string path = dir / "no such folder/server.cfg";
    const FileWriteResult r = replaceFileContents(path, kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.reason, "Could not write the file: No such file or directory.");
    EXPECT_EQ(dir.entries(), Strings{});
}

// Root passes access(), so the mode bits alone must make the file read-only.
TEST_F(SafeFileTest, ReadOnlyFileIsRefusedAndKept) {
    const std::string path = dir / "locked.cfg";
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const FileWriteResult r = replaceFileContents(path, kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.reason, "Could not write the file: Permission denied.");
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(modeOf(path), 0444U);
    EXPECT_EQ(dir.entries(), Strings{"locked.cfg"});
}

TEST_F(SafeFileTest, DirectoryIsRefused) {
    const FileWriteResult r = replaceFileContents(dir.path(), kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write the file: Is a directory.");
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
    if (c.targetExists) writeBytes(real, "old");
    ASSERT_EQ(::symlink("real.cfg", link.c_str()), 0);
    const FileWriteResult r = replaceFileContents(link, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real.cfg");
    EXPECT_EQ(readBytes(real), kNew);
    EXPECT_EQ(dir.entries(), (Strings{"link.cfg", "real.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(Links, SymlinkTest,
                         ::testing::Values(LinkCase{"ToAFile", true}, LinkCase{"Dangling", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that stops half-way (here at the file size limit) leaves the old file and no
// temporary file.
TEST_F(SafeFileTest, FailureHalfWayKeepsTheOldFile) {
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    const std::string big(std::size_t{64} * 1024, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(2);
        }
        const FileWriteResult r = replaceFileContents(path, big);
        const bool expected =
            !r.ok && r.opened && r.reason == "Could not write the file: File too large.";
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail as expected, 2: no limit";
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

TEST(SafeFileInPlace, DeviceWriteErrorIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const FileWriteResult r = replaceFileContents("/dev/full", kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.reason, "Could not write the file: No space left on device.");
}

// Nobody reads the FIFO: the save must fail instead of waiting for ever.
TEST_F(SafeFileTest, FifoWithoutReaderFailsAtOnce) {
    const std::string path = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const FileWriteResult r = replaceFileContents(path, kNew);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write the file: No such device or address.");
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// A writable file in a folder the user may not write cannot be renamed over: it is written
// in place. Root may write any folder, so the child drops to an ordinary user.
TEST_F(SafeFileTest, WritableFileInLockedFolderIsWrittenInPlace) {
    const std::string path = dir / "server.cfg";
    writeBytes(path, std::string(500, 'x'));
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
        const FileWriteResult r = replaceFileContents(path, kNew);
        ::_exit(r.ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the in-place write failed";
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Skips when the child could not set the fault up, else fails on what it found wrong.
void checkChild(const std::string& report) {
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

// The system's reason stands inside the tool's English sentence, so it is English too, also
// under a German locale (generated with localedef) whose C library messages are German.
TEST_F(SafeFileTest, ReasonIsInEnglishUnderAnotherLanguage) {
    const std::string path = dir / "no such folder/server.cfg";
    checkChild(inChild([&]() -> std::string {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return "skip: no de_DE.UTF-8 locale";
        if (std::string(std::strerror(ENOENT)) == "No such file or directory") {  // NOLINT
            return "skip: no German messages of the C library (libc-l10n)";
        }
        const FileWriteResult r = replaceFileContents(path, kNew);
        return expect(r.reason == "Could not write the file: No such file or directory.",
                      "reason: " + r.reason);
    }));
    if (IsSkipped()) return;
}

enum class Fault { FullDisk, SizeLimit };

struct FaultCase {
    const char* name;
    Fault fault;
    bool inPlace;  // a second name makes the save write in place, within one page
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultBeforeAnyByteTest : public SafeFileTest,
                               public ::testing::WithParamInterface<FaultCase> {};

// CR LF lines of n bytes, as the server reads them.
std::string lines(std::size_t n, char fill) {
    return std::string(n - 2, fill) + "\r\n";
}

// A full disk or a size limit fails the save and leaves every name with the old bytes.
TEST_P(FaultBeforeAnyByteTest, KeepsTheOldFile) {
    const FaultCase& c = GetParam();
    if (c.fault == Fault::FullDisk && ::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const std::string path = dir / "server.cfg";
    const std::string second = dir / "second.cfg";
    const std::string old = lines(3000, 'o');
    const std::string fresh = lines(c.inPlace ? 4000 : 16384, 'n');
    checkChild(inChild([&]() -> std::string {
        if (c.fault == Fault::FullDisk &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("zcod", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)) {
            return "skip: no tmpfs mount here";
        }
        writeBytes(path, old);
        if (c.inPlace && ::link(path.c_str(), second.c_str()) != 0) return "no link";
        std::string error = "File too large";
        if (c.fault == Fault::FullDisk) {
            writeBytes(dir / "filler", std::string(std::size_t{1} << 20, 'f'));
            error = "No space left on device";
        } else {
            const rlimit limit{3500, 3500};
            if (::signal(SIGXFSZ, SIG_DFL) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return "no limit";
            }
        }
        const FileWriteResult r = replaceFileContents(path, fresh);
        Strings entries{"server.cfg"};
        if (c.fault == Fault::FullDisk) entries.insert(entries.begin(), "filler");
        if (c.inPlace) entries.push_back("second.cfg");
        std::sort(entries.begin(), entries.end());
        return expect(!r.ok && r.opened, "the save did not fail as a write") +
               expect(r.reason == "Could not write the file: " + error + ".",
                      "reason: " + r.reason) +
               expect(readBytes(path) == old, "the file changed") +
               expect(!c.inPlace || readBytes(second) == old, "the second name changed") +
               expect(dir.entries() == entries, "a temporary file is left");
    }));
}

// A one-page rewrite in place takes no new block on tmpfs, so a full one does not stop it:
// the full disk in place is the copy-on-write case of the fault tests.
INSTANTIATE_TEST_SUITE_P(Faults, FaultBeforeAnyByteTest,
                         ::testing::Values(FaultCase{"FullDiskReplacing", Fault::FullDisk, false},
                                           FaultCase{"SizeLimitReplacing", Fault::SizeLimit, false},
                                           FaultCase{"SizeLimitInPlace", Fault::SizeLimit, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TwoSavesCase {
    const char* name;
    std::size_t oldSize;
    bool secondName;  // written in place, or refused when larger than a page
    std::size_t longer;
    std::size_t shorter;
};

void PrintTo(const TwoSavesCase& c, std::ostream* os) {
    *os << c.name;
}

// Exit statuses of the save's child: saved, refused as too large to rewrite in place, made
// to wait too long by the other save, failed otherwise (its reason on stderr).
constexpr int kSaved = 0;
constexpr int kFailed = 1;
constexpr int kRefused = 2;
constexpr int kWaitedTooLong = 3;

int saveAndExit(const std::string& path, const std::string& bytes) {
    const FileWriteResult r = replaceFileContents(path, bytes);
    if (r.ok) return kSaved;
    if (r.reason.ends_with("Save under a new name.")) return kRefused;
    // The wait for the other save is bounded: under a slow disk it may say so.
    if (r.reason.ends_with("in use by another program.")) return kWaitedTooLong;
    (void)std::fprintf(stderr, "%s\n", r.reason.c_str());
    return kFailed;
}

// Saves each text from a child of its own, all at once; their wait statuses, every child
// reaped whatever happens. Empty when a fork failed.
std::vector<int> saveAtOnce(const std::string& path, const std::vector<std::string>& texts) {
    std::vector<pid_t> savers;
    for (const std::string& bytes : texts) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(saveAndExit(path, bytes));
        if (child < 0) break;
        savers.push_back(child);
    }
    std::vector<int> statuses;
    for (const pid_t child : savers) {
        int status = 0;
        if (retryOnInterrupt([&] { return ::waitpid(child, &status, 0); }) != child) status = -1;
        statuses.push_back(status);
    }
    if (savers.size() != texts.size()) statuses.clear();
    return statuses;
}

class TwoSavesAtOnceTest : public SafeFileTest,
                           public ::testing::WithParamInterface<TwoSavesCase> {};

// Two windows saving the same file at once: the lock lets one finish before the other, and
// the file holds one of the two texts whole. A file with two names that is larger than a page
// is refused by both and left as it was.
TEST_P(TwoSavesAtOnceTest, GiveOneCompleteFile) {
    const TwoSavesCase& c = GetParam();
    const bool refused = c.secondName && std::max(c.oldSize, c.shorter) > 4096;
    const std::string path = dir / "server.cfg";
    const std::string old = lines(c.oldSize, 'o');
    const std::vector<std::string> texts{lines(c.longer, 'a'), lines(c.shorter, 'b')};
    constexpr int kRounds = 100;
    int broken = 0;
    for (int round = 0; round < kRounds; ++round) {
        writeBytes(path, old);
        if (c.secondName) {
            ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
        }
        const std::vector<int> statuses = saveAtOnce(path, texts);
        ASSERT_EQ(statuses.size(), texts.size()) << "could not start both saves";
        int saved = 0;
        for (const int status : statuses) {
            ASSERT_TRUE(WIFEXITED(status)) << "a save ended with wait status " << status;
            const int exit = WEXITSTATUS(status);
            ASSERT_NE(exit, kFailed) << "a save failed (its reason is above)";
            ASSERT_EQ(exit == kRefused, refused) << "exit status " << exit;
            if (exit == kSaved) ++saved;
        }
        const std::string now = readBytes(path);
        if (refused) {
            ASSERT_EQ(now, old) << "a refused save changed the file";
        } else {
            ASSERT_GT(saved, 0) << "neither save went through";
            if (now != texts[0] && now != texts[1]) ++broken;
        }
        if (c.secondName) {
            ASSERT_EQ(readBytes(dir / "second.cfg"), now);
        }
        ::unlink((dir / "second.cfg").c_str());
    }
    EXPECT_EQ(broken, 0) << "rounds out of " << kRounds << " that left a mixed file";
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Ways, TwoSavesAtOnceTest,
                         ::testing::Values(TwoSavesCase{"Replacing", 4000, false, 5000, 3000},
                                           TwoSavesCase{"InPlace", 3000, true, 4000, 2000},
                                           TwoSavesCase{"LargerThanAPageIsRefused", 6000, true,
                                                        7000, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every name of a file with several names shows the new bytes: it is written in place.
TEST_F(SafeFileTest, EveryNameOfAHardLinkedFileSeesTheSave) {
    const std::string path = dir / "server.cfg";
    const std::string second = dir / "second.cfg";
    writeBytes(path, std::string(500, 'o'));
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    const ino_t inode = inodeOf(path);
    const FileWriteResult r = replaceFileContents(path, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(readBytes(second), kNew);
    EXPECT_EQ(inodeOf(second), inode);
    EXPECT_EQ(dir.entries(), (Strings{"second.cfg", "server.cfg"}));
}

// In a sticky shared folder a user may write another user's file but not replace it.
TEST_F(SafeFileTest, StickyFolderFileOfAnotherUserIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const std::string path = dir / "server.cfg";
    writeBytes(path, std::string(500, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    checkChild(inChild([&]() -> std::string {
        if (!becomeNobody()) return "skip: could not become nobody";
        const FileWriteResult r = replaceFileContents(path, kNew);
        return expect(r.ok, "save failed: " + r.reason);
    }));
    if (IsSkipped()) return;
    EXPECT_EQ(readBytes(path), kNew);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0U) << "the file was replaced by one of the second user";
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

std::string attributeOf(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(n));
}

void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xffU);
}

// The kernel's form of an access ACL: a version, then tag, permissions and id per entry.
std::string accessAcl(uint32_t user) {
    constexpr uint32_t kNoId = 0xffffffff;
    struct Entry {
        uint32_t tag, perm, id;
    };
    const std::array<Entry, 5> entries{{{0x01, 6, kNoId},  // owner rw
                                        {0x02, 6, user},   // the named user rw
                                        {0x04, 4, kNoId},  // group r
                                        {0x10, 6, kNoId},  // mask rw
                                        {0x20, 0, kNoId}}};
    std::string acl;
    appendLittleEndian(acl, 2, 4);  // version
    for (const Entry& e : entries) {
        appendLittleEndian(acl, e.tag, 2);
        appendLittleEndian(acl, e.perm, 2);
        appendLittleEndian(acl, e.id, 4);
    }
    return acl;
}

// A 0640 file with user:nobody:rw keeps its ACL, its other attributes and its group bits.
TEST_F(SafeFileTest, AclAndAttributesSurviveTheReplace) {
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string acl = accessAcl(kNobody);
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
    }
    const mode_t mode = modeOf(path);  // the group bits show the ACL's mask
    const ino_t inode = inodeOf(path);
    const FileWriteResult r = replaceFileContents(path, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_NE(inodeOf(path), inode) << "expected a replaced file";
    EXPECT_EQ(attributeOf(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(path, "user.note"), "kept");
    EXPECT_EQ(modeOf(path), mode);
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

// A new file in a folder with a default ACL gets the mode and ACL the kernel gives a file
// created with 0666 there, though the save's own file was 0600 until its text was complete.
TEST_F(SafeFileTest, NewFileInAFolderWithADefaultAclGetsWhatAnOpenGives) {
    const std::string acl = accessAcl(kNobody);
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) !=
        0) {
        GTEST_SKIP() << "no default ACLs here: " << std::strerror(errno);
    }
    const mode_t old = ::umask(022);
    const FileWriteResult r = replaceFileContents(dir / "new.cfg", kNew);
    ::close(::open((dir / "opened.cfg").c_str(), O_WRONLY | O_CREAT, 0666));
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(modeOf(dir / "new.cfg"), modeOf(dir / "opened.cfg"));
    EXPECT_EQ(attributeOf(dir / "new.cfg", "system.posix_acl_access"),
              attributeOf(dir / "opened.cfg", "system.posix_acl_access"));
}

// A user who may write the file but not read its attributes cannot copy them: in place.
TEST_F(SafeFileTest, AttributesThatCannotBeCopiedAreKeptByWritingInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0622), 0);
    if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const ino_t inode = inodeOf(path);
    checkChild(inChild([&]() -> std::string {
        if (!becomeNobody()) return "skip: could not become nobody";
        const FileWriteResult r = replaceFileContents(path, kNew);
        return expect(r.ok, "save failed: " + r.reason);
    }));
    if (IsSkipped()) return;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(attributeOf(path, "user.note"), "kept");
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

std::string heldSignalsLeak() {
    sigset_t pending;
    sigset_t blocked;
    sigemptyset(&pending);
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return expect(sigismember(&pending, SIGPIPE) == 0 && sigismember(&pending, SIGXFSZ) == 0,
                  "a signal is left pending") +
           expect(sigismember(&blocked, SIGPIPE) == 0 && sigismember(&blocked, SIGXFSZ) == 0,
                  "a signal is left blocked");
}

// With the default actions, a FIFO whose reader left and a size limit fail the write instead
// of ending the program; the thread's signal mask is left as it was.
TEST_F(SafeFileTest, FifoWhoseReaderLeftFailsWithoutEndingTheProgram) {
    const std::string path = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    checkChild(inChild([&]() -> std::string {
        if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR) return "no default action";
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        FileReplacement file(path);
        ::close(reader);
        const std::string opened = expect(file.opened(), "not opened: " + file.reason());
        const FileWriteResult r = std::move(file).commit(kNew);
        return opened +
               expect(r.reason == "Could not write the file: Broken pipe.", "reason: " + r.reason) +
               heldSignalsLeak();
    }));
}

TEST_F(SafeFileTest, SizeLimitFailsWithoutEndingTheProgram) {
    const std::string path = dir / "server.cfg";
    checkChild(inChild([&]() -> std::string {
        const rlimit limit{4096, 4096};
        if (::signal(SIGXFSZ, SIG_DFL) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "no limit";
        }
        const FileWriteResult r = replaceFileContents(path, std::string(65536, 'n'));
        return expect(r.reason == "Could not write the file: File too large.",
                      "reason: " + r.reason) +
               heldSignalsLeak();
    }));
    if (IsSkipped()) return;
    EXPECT_EQ(dir.entries(), Strings{});
}

// Whether pid holds open a file in folder other than keep: a save's temporary file.
bool holdsOtherFileIn(pid_t pid, const std::string& folder, const std::string& keep) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.rfind(folder + "/", 0) == 0 && target != keep) return true;
    }
    return false;
}

// A kill while the new file is being written leaves no temporary file.
TEST_F(SafeFileTest, KillDuringTheSaveLeavesNoTemporaryFile) {
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    const std::string big(std::size_t{32} << 20, 'n');
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) replaceFileContents(path, big);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool caught = false;
        while (!caught && std::chrono::steady_clock::now() < deadline) {
            caught = holdsOtherFileIn(child, dir.path(), path);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(caught) << "never saw the save's new file open";
        EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
    }
}

struct LongCase {
    const char* name;
    std::size_t nameBytes;  // of the file's name; 0: a path of PATH_MAX - 1 bytes
};

void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.name;
}

class LongNameTest : public SafeFileTest, public ::testing::WithParamInterface<LongCase> {};

// Every name and path the file system takes can be saved, also over an existing file.
TEST_P(LongNameTest, CanBeSaved) {
    std::string folder = dir.path();
    const LongCase& c = GetParam();
    std::size_t nameBytes = c.nameBytes;
    if (nameBytes == 0) {
        constexpr std::size_t kPathBytes = 4095;
        while (folder.size() + 1 + 200 + 1 + 50 < kPathBytes) {
            folder.append("/").append(200, 'd');
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
        }
        nameBytes = kPathBytes - folder.size() - 1;
    }
    const std::string path = folder + "/" + std::string(nameBytes, 'f');
    for (const std::string& bytes : {kNew, std::string("second") + kNew}) {
        const FileWriteResult r = replaceFileContents(path, bytes);
        ASSERT_TRUE(r.ok) << r.reason.substr(r.reason.size() - 40);
        EXPECT_EQ(readBytes(path), bytes);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTest,
                         ::testing::Values(LongCase{"NameOf255Bytes", 255},
                                           LongCase{"PathOf4095Bytes", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zcod
