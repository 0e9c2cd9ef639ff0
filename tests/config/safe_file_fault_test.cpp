// The save under real faults: kill -9 at random moments while every file call is slowed (a
// preloaded shim), a filled loop-mounted btrfs, a lease and a lock held by another process,
// other users through setpriv, FUSE file systems without O_TMPFILE (bindfs, fusefat), a
// symbolic link swapped in for a FIFO, a target larger than the memory the save may take.
// What needs root, a mount or a tool that is missing skips with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/file_descriptor.h"
#include "config/file_replacement.h"
#include "tests/config/child_process.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::configText;
using test::count;
using test::entriesOf;
using test::expect;
using test::inChild;
using test::isOldOrNew;
using test::Mount;
using test::outputOf;
using test::readBytes;
using test::run;
using test::save;
using test::saveAndKill;
using test::SaveRun;
using test::secondsOf;
using test::slowed;
using test::startSave;
using test::Strings;
using test::writeBytes;

constexpr const char* kGameServer = ZCOD_GAME_SERVER;
constexpr const char* kGameData = ZCOD_GAME_DATA;

class SaveFaultTest : public test::SaveFixture {};

struct KillCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillInPlaceTest : public SaveFaultTest, public ::testing::WithParamInterface<KillCase> {};

// A second name makes the save write in place, within one page. Every kill leaves the old
// text or the new one, maybe with its padding; the next save leaves the new text and nothing
// else.
TEST_P(KillInPlaceTest, LeavesOldOrNewText) {
    const KillCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    const std::string second = dir / "second.cfg";
    const std::string old = configText(c.oldSize, 'o');
    const std::string fresh = configText(c.newSize, 'n');
    const std::string freshSource = source(fresh);
    const SaveRun slow = slowed(1000);
    const auto reset = [&] {
        for (const std::string& name : dir.entries()) ::unlink((dir / name).c_str());
        writeBytes(path, old);
        ::link(path.c_str(), second.c_str());
    };
    reset();
    const double full = secondsOf([&] { EXPECT_EQ(save(path, freshSource, slow), 0); });
    std::mt19937 random(std::random_device{}());
    constexpr int kRuns = 40;
    int damaged = 0;
    int leftOver = 0;
    for (int i = 0; i < kRuns; ++i) {
        reset();
        saveAndKill(path, freshSource, slow, full, random);
        const std::string now = readBytes(path);
        if (!isOldOrNew(now, old, fresh)) ++damaged;
        ASSERT_EQ(save(path, freshSource, SaveRun{}), 0);
        if (readBytes(path) != fresh || readBytes(second) != fresh ||
            dir.entries() != Strings{"second.cfg", "server.cfg"}) {
            ++leftOver;
        }
    }
    count("kills that left neither text", damaged, kRuns);
    count("next saves that left something behind", leftOver, kRuns);
    EXPECT_EQ(damaged, 0) << "of " << kRuns << " kills left neither text (one save takes " << full
                          << " s)";
    EXPECT_EQ(leftOver, 0) << "of " << kRuns << " next saves left something behind";
}

INSTANTIATE_TEST_SUITE_P(Sizes, KillInPlaceTest,
                         ::testing::Values(KillCase{"ConfigSizedShrinking", 3000, 2000},
                                           KillCase{"ConfigSizedGrowing", 2000, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A target with two names larger than the memory the save may take is refused unread, in
// bounded memory, and left as it was.
TEST_F(SaveFaultTest, HugeTargetThatCannotBeReplacedIsRefusedInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const std::string path = dir / "server.cfg";
    constexpr off_t kHuge = off_t{256} << 20;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kHuge), 0);  // sparse: no disk taken
        ::close(fd);
    }
    ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
    const std::string fresh = configText(3000, 'n');
    const std::string report = inChild([&]() -> std::string {
        const rlimit limit{std::size_t{160} << 20, std::size_t{160} << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return "skip: no address-space limit";
        try {
            const FileWriteResult r = replaceFileContents(path, fresh);
            return expect(!r.ok && r.reason.ends_with("Save under a new name."),
                          "not refused: " + r.reason);
        } catch (const std::exception& e) {
            return std::string("the save threw ") + e.what();
        }
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kHuge);
    EXPECT_EQ(st.st_blocks, 0) << "bytes were written";
    EXPECT_EQ(dir.entries(), (Strings{"second.cfg", "server.cfg"}));
}

enum class Hold { Lease, Lock, LeaseLetGo };

// The holder of a lease that lets go when told, as a well-behaved file server does.
void letGo(int /*signal*/) {
    for (int fd = 3; fd < 64; ++fd) ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

class HeldByAnotherProgramTest : public SaveFaultTest,
                                 public ::testing::WithParamInterface<Hold> {};

// Another process holds a read lease (as a file server does for an oplock) or a lock and does
// not let go: the save says so at once instead of waiting on it, and changes nothing.
TEST_P(HeldByAnotherProgramTest, IsReportedWithoutWaiting) {
    const std::string path = dir / "server.cfg";
    const std::string old = configText(3000, 'o');
    writeBytes(path, old);
    std::array<int, 2> ready{};
    ASSERT_EQ(::pipe(ready.data()), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The lease-break notice.
        static_cast<void>(::signal(SIGIO, GetParam() == Hold::LeaseLetGo ? letGo : SIG_IGN));
        const int fd = ::open(path.c_str(), O_RDONLY);
        const bool held = GetParam() == Hold::Lock ? ::flock(fd, LOCK_EX) == 0
                                                   : ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
        const char answer = held ? 'y' : 'n';
        static_cast<void>(::write(ready[1], &answer, 1));
        ::pause();
        ::_exit(0);
    }
    char answer = 'n';
    static_cast<void>(::read(ready[0], &answer, 1));
    ::close(ready[0]);
    ::close(ready[1]);
    FileWriteResult r;
    const double seconds = secondsOf([&] { r = replaceFileContents(path, configText(2000, 'n')); });
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    if (answer != 'y') GTEST_SKIP() << "could not take the lease or lock here";
    EXPECT_LT(seconds, 0.8);
    if (GetParam() == Hold::LeaseLetGo) {
        EXPECT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(readBytes(path), configText(2000, 'n'));
        return;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write the file: it is in use by another program.");
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

std::string holdName(const ::testing::TestParamInfo<Hold>& info) {
    constexpr std::array<const char*, 3> kNames{"Lease", "Lock", "LeaseLetGo"};
    return kNames.at(static_cast<std::size_t>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldByAnotherProgramTest,
                         ::testing::Values(Hold::Lease, Hold::Lock, Hold::LeaseLetGo), holdName);

// Team members: A (uid 3001) and B (uid 3002) share group 3000; group 3003 is A's alone.
constexpr uid_t kUserA = 3001;
constexpr uid_t kUserB = 3002;
constexpr gid_t kTeam = 3000;
constexpr gid_t kOnlyA = 3003;

SaveRun asUser(uid_t user, const std::vector<gid_t>& groups) {
    return test::runAs(test::asUser(user, user, groups));
}

struct OwnerCase {
    const char* name;
    mode_t folderMode;  // the folder is root's, group kTeam
    gid_t fileGroup;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherUserSavesTest : public SaveFaultTest, public ::testing::WithParamInterface<OwnerCase> {};

// B saving A's file keeps it A's, with its group and mode, and A can save it again.
TEST_P(OtherUserSavesTest, FileStaysTheOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    if (!run("command -v setpriv")) GTEST_SKIP() << "no setpriv";
    const OwnerCase& c = GetParam();
    const std::string team = dir / "team";
    ASSERT_EQ(::mkdir(team.c_str(), 0755), 0);
    ASSERT_EQ(::chown(team.c_str(), 0, kTeam), 0);
    ASSERT_EQ(::chmod(team.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sources.path().c_str(), 0755), 0);
    const std::string path = team + "/server.cfg";
    writeBytes(path, configText(3000, 'a'));
    ASSERT_EQ(::chown(path.c_str(), kUserA, c.fileGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.fileGroup == kTeam ? 0664 : 0666), 0);
    const std::string fromB = source(configText(2000, 'b'));
    const std::string fromA = source(configText(2500, 'c'));
    ::chmod(fromB.c_str(), 0644);
    ::chmod(fromA.c_str(), 0644);
    std::string reason;
    ASSERT_EQ(save(path, fromB, asUser(kUserB, {kTeam}), &reason), 0) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(readBytes(path), configText(2000, 'b'));
    EXPECT_EQ(st.st_uid, kUserA);
    EXPECT_EQ(st.st_gid, c.fileGroup);
    EXPECT_EQ(st.st_mode & 07777, c.fileGroup == kTeam ? 0664U : 0666U);
    const SaveRun a = asUser(kUserA, {kTeam, kOnlyA});
    EXPECT_EQ(save(path, fromA, a, &reason), 0) << "A's next save: " << reason;
    EXPECT_EQ(readBytes(path), configText(2500, 'c'));
    EXPECT_EQ(entriesOf(team), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Folders, OtherUserSavesTest,
                         ::testing::Values(OwnerCase{"TeamFolder", 0775, kTeam},
                                           OwnerCase{"SetgidFolder", 02775, kTeam},
                                           OwnerCase{"GroupBIsNotIn", 0777, kOnlyA}),
                         [](const auto& info) { return std::string(info.param.name); });

// A member of the folder swaps a link to the saver's own file in for the FIFO, again and
// again, while the saver saves to the FIFO: the saver's file is never written in place.
TEST_F(SaveFaultTest, LinkSwappedInForAFifoIsNotFollowed) {
    const std::string fifo = dir / "pipe.cfg";
    const std::string link = dir / "swap";
    const std::string own = sources / "own.cfg";
    const std::string ownText = configText(3000, 'o');
    writeBytes(own, ownText);
    struct stat before {};
    ASSERT_EQ(::stat(own.c_str(), &before), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (;;) ::renameat2(AT_FDCWD, fifo.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
    constexpr int kSaves = 300;
    int writtenInPlace = 0;
    for (int i = 0; i < kSaves; ++i) {
        replaceFileContents(fifo, configText(100, 'n'));
        struct stat now {};
        // A save that found the link when it looked may follow it and replace the file; one
        // that looked at the FIFO must not write the file it then found.
        if (::stat(own.c_str(), &now) == 0 && now.st_ino == before.st_ino &&
            readBytes(own) != ownText) {
            ++writtenInPlace;
            writeBytes(own, ownText);
        }
        if (now.st_ino != before.st_ino) {
            writeBytes(own, ownText);
            ::stat(own.c_str(), &before);
        }
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    count("saves that wrote the swapped-in file", writtenInPlace, kSaves);
    EXPECT_EQ(writtenInPlace, 0) << "of " << kSaves << " saves wrote the swapped-in file";
}

int flagsOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    ::close(fd);
    return flags;
}

bool setFlags(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return set;
}

enum class Outcome { Saved, OldOrNew, Refused };

struct CowCase {
    const char* name;
    std::size_t oldSize;
    bool secondName;  // cannot be replaced
    bool noCopyOnWrite;
    bool full;
    Outcome outcome;
};

void PrintTo(const CowCase& c, std::ostream* os) {
    *os << c.name;
}

class FullBtrfsTest : public SaveFaultTest, public ::testing::WithParamInterface<CowCase> {};

// On copy-on-write btrfs, filled or not, each of a run of saves, shorter and longer in turn,
// leaves the old text, the new one or the new one followed by padding, and says saved only
// with the new one: a file with two names within one page is rewritten in place, a larger one
// is refused as it is everywhere.
TEST_P(FullBtrfsTest, NeverMixesOldAndNew) {
    const CowCase& c = GetParam();
    const std::string image = sources / "btrfs.img";
    const std::string point = dir / "m";
    if (::geteuid() == 0 && !run("truncate -s 256M " + image + " && mkfs.btrfs -q " + image)) {
        GTEST_SKIP() << "no mkfs.btrfs";
    }
    const Mount mount(point, "mount -o loop " + image + " " + point, "mkfs.btrfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string path = point + "/server.cfg";
    std::string before = configText(c.oldSize, 'o');
    {
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        ASSERT_TRUE(fd.valid());
        int flags = FS_NOCOW_FL;
        if (c.noCopyOnWrite) {
            ASSERT_EQ(::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags), 0);
        }
        writeBytes(path, before);
    }
    if (c.secondName) {
        ASSERT_EQ(::link(path.c_str(), (point + "/second.cfg").c_str()), 0);
    }
    if (c.full) run("dd if=/dev/zero of=" + point + "/fill bs=1M; sync");
    constexpr int kSaves = 20;
    int saved = 0;
    for (int i = 0; i < kSaves; ++i) {
        const std::size_t size = i % 2 == 0 ? c.oldSize * 3 / 4 : c.oldSize;
        const std::string fresh = configText(size, static_cast<char>('a' + i));
        const FileWriteResult r = replaceFileContents(path, fresh);
        const std::string now = readBytes(path);
        EXPECT_TRUE(isOldOrNew(now, before, fresh)) << "save " << i << " mixed: " << r.reason;
        if (r.ok) {
            EXPECT_TRUE(now == fresh) << "save " << i << " said saved";
            ++saved;
        }
        if (c.outcome == Outcome::Saved) {
            EXPECT_TRUE(r.ok) << r.reason;
        } else if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(r.reason,
                      "Could not write the file: it has other names or another owner, or cannot "
                      "otherwise be replaced by a new file, and is too large to rewrite safely in "
                      "place; it was left as it was. Save under a new name.");
        }
        before = now;
    }
    count("saves that went through", saved, kSaves);
    if (c.noCopyOnWrite) {
        EXPECT_NE(flagsOf(path) & FS_NOCOW_FL, 0) << "the no-copy-on-write flag was dropped";
    }
    Strings expected{"server.cfg"};
    if (c.full) expected.emplace_back("fill");
    if (c.secondName) expected.push_back("second.cfg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(point), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FullBtrfsTest,
    ::testing::Values(
        CowCase{"ConfigSizedInPlace", 3000, true, false, false, Outcome::Saved},
        CowCase{"ConfigSizedInPlaceFull", 3000, true, false, true, Outcome::OldOrNew},
        CowCase{"LargeInPlaceFull", std::size_t{4} << 20, true, false, true, Outcome::Refused},
        CowCase{"LargeReplacedFull", std::size_t{4} << 20, false, false, true, Outcome::OldOrNew},
        CowCase{"NoCopyOnWriteReplaced", 3000, false, true, false, Outcome::Saved}),
    [](const auto& info) { return std::string(info.param.name); });

// chattr +d +A +S: the replaced file keeps them; +j, which only a privileged user may set,
// keeps an ordinary user's save in place so it stays.
TEST_F(SaveFaultTest, InodeFlagsAreKept) {
    const std::string path = dir / "server.cfg";
    writeBytes(path, configText(3000, 'o'));
    const int kept = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    if (!setFlags(path, flagsOf(path) | kept)) GTEST_SKIP() << "no inode flags here";
    struct stat before {};
    ::stat(path.c_str(), &before);
    const FileWriteResult r = replaceFileContents(path, configText(2000, 'n'));
    ASSERT_TRUE(r.ok) << r.reason;
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "expected a replaced file";
    EXPECT_EQ(flagsOf(path) & kept, kept);
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    if (!setFlags(path, flagsOf(path) | FS_JOURNAL_DATA_FL)) {
        std::cout
            << "no +j here: the in-place branch for a flag that cannot be carried is not run\n";
        return;
    }
    const std::string text = configText(2500, 'b');
    const std::string report = inChild([&]() -> std::string {
        if (!test::becomeNobody()) return "skip: could not become nobody";
        const FileWriteResult again = replaceFileContents(path, text);
        return expect(again.ok, "save failed: " + again.reason);
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(readBytes(path), text);
    EXPECT_EQ(flagsOf(path) & (kept | FS_JOURNAL_DATA_FL), kept | FS_JOURNAL_DATA_FL);
}

class KillWhileReplacingTest : public SaveFaultTest, public ::testing::WithParamInterface<bool> {};

// Whether name is a save's hidden temporary: .zcod- and 64 random bits in hex.
bool isTemporaryName(const std::string& name) {
    return name.size() == 22 && name.starts_with(".zcod-") &&
           name.find_first_not_of("0123456789abcdef", 6) == std::string::npos;
}

// A kill at any moment of a save, of a new file or over an old one, leaves the old text or the
// new one, and at most one hidden temporary of its own (between the link and the rename, or
// all along on bindfs, which has no O_TMPFILE); the next save in the folder, of another file,
// leaves that one alone: a save touches no file another save made.
TEST_P(KillWhileReplacingTest, LeavesAtMostOneTemporaryThatOtherSavesLeaveAlone) {
    const std::string under = sources / "under";
    std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    std::optional<Mount> mount;
    if (GetParam()) {
        mount.emplace(point, "bindfs " + under + " " + point, "bindfs");
        if (!mount->mounted()) GTEST_SKIP() << mount->why();
    } else {
        point = under;
    }
    const std::string path = point + "/server.cfg";
    const std::string other = point + "/other.cfg";
    const std::string old = configText(2000, 'o');
    const std::string fresh = configText(3000, 'n');
    const std::string text = source(fresh);
    const SaveRun slow = slowed(3000);
    const double full = secondsOf([&] { EXPECT_EQ(save(path, text, slow), 0); });
    std::mt19937 random(std::random_device{}());
    constexpr int kRuns = 40;
    int leftByKill = 0;
    int damaged = 0;
    int touchedByNextSave = 0;
    for (int i = 0; i < kRuns; ++i) {
        for (const std::string& name : entriesOf(point)) {
            std::filesystem::remove(std::filesystem::path(point) / name);
        }
        const bool over = i % 2 == 1;
        if (over) writeBytes(path, old);
        saveAndKill(path, text, slow, full, random);
        const Strings left = entriesOf(point);
        Strings temporaries;
        std::copy_if(left.begin(), left.end(), std::back_inserter(temporaries), isTemporaryName);
        if (!temporaries.empty()) ++leftByKill;
        const bool exists = std::filesystem::exists(path);
        const std::string now = exists ? readBytes(path) : std::string();
        const bool whole = exists ? now == fresh || (over && now == old) : !over;
        Strings rest = left;
        std::erase(rest, "server.cfg");
        if (!whole || rest != temporaries || temporaries.size() > 1) ++damaged;
        ASSERT_EQ(save(other, text, SaveRun{}), 0);
        Strings after = entriesOf(point);
        std::erase(after, "other.cfg");
        if (after != left) ++touchedByNextSave;
    }
    count("kills that left a temporary name", leftByKill, kRuns);
    count("kills that left more or less than one whole file and one temporary", damaged, kRuns);
    count("next saves that touched what the killed one left", touchedByNextSave, kRuns);
    EXPECT_EQ(damaged, 0) << "of " << kRuns << " kills";
    EXPECT_EQ(touchedByNextSave, 0) << "of " << kRuns << " next saves";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, KillWhileReplacingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bindfs" : "Local"; });

// On bindfs, saves of two files in one folder and of one file from two programs at once all
// succeed: no save clears another's temporary file, and a name gone for a moment is retried.
TEST_F(SaveFaultTest, ConcurrentSavesOnFuseAllSucceed) {
    const std::string under = sources / "under";
    const std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    const Mount mount(point, "bindfs " + under + " " + point, "bindfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string path = point + "/server.cfg";
    const std::string a = source(configText(3000, 'a'));
    const std::string b = source(configText(2000, 'b'));
    writeBytes(path, configText(1000, 'o'));
    constexpr int kRounds = 60;
    int failed = 0;
    int broken = 0;
    for (int i = 0; i < kRounds; ++i) {
        const std::string second = i % 2 == 0 ? path : point + "/other.cfg";
        const pid_t first = startSave(path, a, slowed(200));
        const pid_t next = startSave(second, b, SaveRun{});
        for (const pid_t pid : {first, next}) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        const std::string now = readBytes(path);
        if (now != readBytes(a) && now != readBytes(b)) ++broken;
    }
    count("saves that failed", failed, 2 * kRounds);
    count("rounds that left neither text", broken, kRounds);
    EXPECT_EQ(failed, 0) << "saves failed of " << 2 * kRounds;
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(entriesOf(point), (Strings{"other.cfg", "server.cfg"}));
}

// vfat through FUSE takes no mode and refuses a truncate to the size the file has: every
// overwrite, shorter, as long or longer, still saves.
TEST_F(SaveFaultTest, OverwritesOnFuseVfatSave) {
    const std::string image = sources / "vfat.img";
    const std::string point = dir / "m";
    if (::geteuid() == 0 && !run("truncate -s 32M " + image + " && mkfs.vfat " + image)) {
        GTEST_SKIP() << "no mkfs.vfat";
    }
    const Mount mount(point, "fusefat -o rw+ " + image + " " + point, "fusefat");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string path = point + "/server.cfg";
    for (const std::size_t size : {3000, 2000, 2000, 2500, 6000, 5000}) {
        const std::string text = configText(size, static_cast<char>('a' + size % 7));
        const FileWriteResult r = replaceFileContents(path, text);
        EXPECT_TRUE(r.ok) << size << ": " << r.reason;
        EXPECT_TRUE(readBytes(path) == text)
            << size << " bytes saved, " << readBytes(path).size() << " there";
    }
    EXPECT_EQ(entriesOf(point), Strings{"server.cfg"});
}

// A large writable file in a folder that takes no new file cannot be replaced: it is refused
// with the reason, before any byte changes, and nothing is left in the folder.
TEST_F(SaveFaultTest, LargeFileInAFolderThatTakesNoNewFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string folder = dir / "locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = folder + "/server.cfg";
    const std::string old = configText(96 << 10, 'o');
    writeBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0);
    const std::string report = inChild([&]() -> std::string {
        if (!test::becomeNobody()) return "skip: could not become nobody";
        const FileWriteResult r = replaceFileContents(path, configText(40 << 10, 'n'));
        return expect(!r.ok && r.reason.ends_with("Save under a new name."), "reason: " + r.reason);
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_TRUE(readBytes(path) == old) << "the refused file changed";
    EXPECT_EQ(entriesOf(folder), Strings{"server.cfg"});
}

// The cvars a home's baseoa/server.cfg sets, as the game server lists them once it ran it.
Strings cvarsAfterRunning(const std::string& home) {
    writeBytes(home + "/baseoa/probe.cfg", "cvarlist\nquit\n");
    const std::string log =
        outputOf(std::string("timeout -k 5 30 unshare -n ") + kGameServer +
                 " +set dedicated 1 +set com_basegame baseoa +set fs_basepath " + kGameData +
                 " +set fs_homepath " + home + " +exec server.cfg +exec probe.cfg 2>&1");
    Strings cvars;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // A cvarlist row names the cvar and quotes its value; the client port is random.
        if (line.find('"') == std::string::npos || line.find("net_qport") != std::string::npos) {
            continue;
        }
        if (const std::size_t at = line.find(home); at != std::string::npos) {
            line.replace(at, home.size(), "HOME");
        }
        cvars.push_back(line);
    }
    return cvars;
}

// A kill between the padded write and the truncate leaves the new text and lines the server
// skips: the game server runs that file exactly as it runs the new text alone.
TEST_F(SaveFaultTest, PaddedFileRunsAsTheNewText) {
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace for the server needs root";
    const std::string ownNet = std::filesystem::read_symlink("/proc/self/ns/net").string();
    const std::string net = outputOf("unshare -n readlink /proc/self/ns/net 2>/dev/null");
    if (net.empty() || net.starts_with(ownNet)) {
        GTEST_SKIP() << "no network namespace of its own here (unshare -n needs CAP_SYS_ADMIN)";
    }
    if (!std::filesystem::exists(kGameServer)) GTEST_SKIP() << "no game server " << kGameServer;
    const std::string fresh = readBytes(std::string(ZCOD_TEST_DATA_DIR) + "/default.cfg");
    const std::string old = fresh + configText(900, 'o');
    ASSERT_LE(old.size(), std::size_t{4096});
    const std::string padded = dir / "padded";
    const std::string plain = dir / "plain";
    for (const std::string& home : {padded, plain}) {
        ASSERT_TRUE(std::filesystem::create_directories(home + "/baseoa"));
    }
    const std::string path = padded + "/baseoa/server.cfg";
    writeBytes(path, old);
    ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);  // written in place
    writeBytes(plain + "/baseoa/server.cfg", fresh);
    // The shim stops the save once its write has run, before the truncate; the kill comes there.
    test::saveKilledAfter(path, source(fresh), test::stoppedAfter("pwrite"));
    const std::string left = readBytes(path);
    ASSERT_TRUE(left.size() == old.size() && left.compare(0, fresh.size(), fresh) == 0)
        << "the kill did not come between the write and the truncate (" << left.size()
        << " bytes there)";
    const Strings expected = cvarsAfterRunning(plain);
    ASSERT_GT(expected.size(), 100U) << "the server listed no cvars";
    EXPECT_EQ(cvarsAfterRunning(padded), expected);
}

}  // namespace
}  // namespace zcod
