// Old or new text after any fault: a full disk, a size limit, two saves at once, kill -9
// after each call of a save in turn and at random moments on each way a save writes (replaced
// by rename, in place within one page, refused when larger), a filled copy-on-write btrfs, a
// crash after the rename (every file is synced before it takes the name); the file holds the
// old text, the new one, or the new one followed by lines the game server skips, and a save
// says saved only with the new text. What needs root, a mount or a tool that is missing skips
// with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's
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
#include <cstring>
#include <filesystem>
#include <map>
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

using test::checkChild;
using test::configText;
using test::count;
using test::entriesOf;
using test::expect;
using test::inChild;
using test::isOldOrNew;
using test::Left;
using test::modeOf;
using test::Mount;
using test::outputOf;
using test::readBytes;
using test::run;
using test::save;
using test::saveAndKill;
using test::SaveRun;
using test::secondsOf;
using test::slowed;
using test::Strings;
using test::whatIsLeft;
using test::writeBytes;

constexpr const char* kGameServer = ZCOD_GAME_SERVER;
constexpr const char* kGameData = ZCOD_GAME_DATA;
const std::string kNew = "new contents\r\n";

class OldOrNewTest : public test::SaveFixture {};

TEST_F(OldOrNewTest, ReplacesALongerFileCompletelyAndKeepsItsMode) {
    const std::string path = dir / "old.cfg";
    writeBytes(path, std::string(10000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const FileWriteResult r = replaceFileContents(path, kNew);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(modeOf(path), 0640U);
    EXPECT_EQ(dir.entries(), Strings{"old.cfg"});
}

enum class Fault { FullDisk, SizeLimit };

struct FaultCase {
    const char* name;
    Fault fault;
    bool inPlace;  // a second name makes the save write in place, within one page
    bool ignored;  // SIGXFSZ ignored, as a program may have it, instead of its default
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultBeforeAnyByteTest : public OldOrNewTest,
                               public ::testing::WithParamInterface<FaultCase> {};

// RLIMIT_FSIZE at bytes, SIGXFSZ ignored or at its default; false when it cannot be set.
bool limitFileSize(rlim_t bytes, bool ignored) {
    const rlimit limit{bytes, bytes};
    return ::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL) != SIG_ERR &&
           ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// A full disk or a size limit fails the save and leaves every name with the old bytes and no
// temporary file.
TEST_P(FaultBeforeAnyByteTest, KeepsTheOldFile) {
    const FaultCase& c = GetParam();
    if (c.fault == Fault::FullDisk && ::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const std::string path = dir / "server.cfg";
    const std::string second = dir / "second.cfg";
    const std::string old = configText(3000, 'o');
    const std::string fresh = configText(c.inPlace ? 4000 : 16384, 'n');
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
        } else if (!limitFileSize(3500, c.ignored)) {
            return "no limit";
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
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultBeforeAnyByteTest,
    ::testing::Values(FaultCase{"FullDiskReplacing", Fault::FullDisk, false, false},
                      FaultCase{"SizeLimitReplacing", Fault::SizeLimit, false, false},
                      FaultCase{"SizeLimitIgnoredReplacing", Fault::SizeLimit, false, true},
                      FaultCase{"SizeLimitInPlace", Fault::SizeLimit, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoundaryCase {
    const char* name;
    bool inPlace;   // a second name
    int overLimit;  // bytes the save writes beyond RLIMIT_FSIZE
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class SizeLimitBoundaryTest : public OldOrNewTest,
                              public ::testing::WithParamInterface<BoundaryCase> {};

// A size limit one byte short of what the save writes fails it before any byte changes, on
// either way; a limit of exactly that size lets it through.
TEST_P(SizeLimitBoundaryTest, FailsBeforeAnyByteOrSaves) {
    const BoundaryCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    const std::string second = dir / "second.cfg";
    const std::string old = configText(2000, 'o');
    const std::string fresh = configText(3000, 'n');  // growing: no padding, 3000 bytes written
    writeBytes(path, old);
    if (c.inPlace) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    }
    const bool fits = c.overLimit <= 0;
    checkChild(inChild([&]() -> std::string {
        if (!limitFileSize(static_cast<rlim_t>(fresh.size() - c.overLimit), false)) {
            return "no limit";
        }
        const FileWriteResult r = replaceFileContents(path, fresh);
        const std::string now = readBytes(path);
        return expect(r.ok == fits, std::string(r.ok ? "saved" : "failed") + ": " + r.reason) +
               expect(fits || r.reason == "Could not write the file: File too large.",
                      "reason: " + r.reason) +
               expect(
                   now == (fits ? fresh : old),
                   "the file holds " + std::string(test::nameOf(test::leftIn(now, old, fresh)))) +
               expect(!c.inPlace || readBytes(second) == now, "the names differ");
    }));
    if (IsSkipped()) return;
    const Strings names = c.inPlace ? Strings{"second.cfg", "server.cfg"} : Strings{"server.cfg"};
    EXPECT_EQ(dir.entries(), names);
}

INSTANTIATE_TEST_SUITE_P(Ways, SizeLimitBoundaryTest,
                         ::testing::Values(BoundaryCase{"InPlaceOneByteShort", true, 1},
                                           BoundaryCase{"InPlaceExact", true, 0},
                                           BoundaryCase{"ReplacingOneByteShort", false, 1},
                                           BoundaryCase{"ReplacingExact", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShortCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
    bool secondName;
};

void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortWritesTest : public OldOrNewTest, public ::testing::WithParamInterface<ShortCase> {};

// Writes that come back short (the shim cuts each to 500 bytes, as a signal or a network file
// system may) still leave the whole new text, in order, under every name.
TEST_P(ShortWritesTest, StillWriteTheWholeText) {
    const ShortCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    writeBytes(path, configText(c.oldSize, 'o'));
    if (c.secondName) {
        ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
    }
    const std::string fresh = configText(c.newSize, 'n');
    std::string reason;
    ASSERT_EQ(test::save(path, source(fresh), test::withShortWrites(500), &reason), 0) << reason;
    const std::string now = readBytes(path);
    EXPECT_TRUE(now == fresh) << "the file holds "
                              << test::nameOf(test::leftIn(now, configText(c.oldSize, 'o'), fresh));
    if (c.secondName) {
        EXPECT_TRUE(readBytes(dir / "second.cfg") == fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ShortWritesTest,
                         ::testing::Values(ShortCase{"Replaced", 3000, 2000, false},
                                           ShortCase{"InPlaceShrinking", 3000, 2000, true},
                                           ShortCase{"InPlaceGrowing", 2000, 3000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Change { ReplacedInPlaceFile, ReplacedFile, Removed };

struct ChangeCase {
    const char* name;
    Change change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedBeforeTheLockTest : public OldOrNewTest,
                                 public ::testing::WithParamInterface<ChangeCase> {};

// Another program replaces the file (by rename, as editors save) or removes it between the
// save's open and its lock: the save writes the file the name then holds, or a new one, and
// takes that file's mode; the file it had opened keeps its text.
TEST_P(ChangedBeforeTheLockTest, SaveWritesWhatTheNameHolds) {
    const ChangeCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    const std::string old = configText(3000, 'o');
    writeBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    if (c.change == Change::ReplacedInPlaceFile) {
        ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
    }
    const std::string other = configText(2500, 'x');
    const std::string replacement = sources / "replacement.cfg";
    const auto change = [&] {
        if (c.change == Change::Removed) {
            ::unlink(path.c_str());
            return;
        }
        writeBytes(replacement, other);
        ::chmod(replacement.c_str(), 0640);
        static_cast<void>(std::rename(replacement.c_str(), path.c_str()));
    };
    const std::string fresh = configText(2000, 'n');
    std::string reason;
    ASSERT_EQ(
        test::saveSteppedBy(path, source(fresh), test::stoppedBefore("flock"), change, &reason), 0)
        << reason;
    const std::string now = readBytes(path);
    EXPECT_TRUE(now == fresh) << "the file holds "
                              << (now == other ? "the other program's text" : "something else");
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(test::modeOf(path), c.change == Change::Removed ? 0666U & ~mask : 0640U);
    if (c.change == Change::ReplacedInPlaceFile) {
        EXPECT_TRUE(readBytes(dir / "second.cfg") == old) << "the file let go was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforeTheLockTest,
                         ::testing::Values(ChangeCase{"ReplacedInPlaceFile",
                                                      Change::ReplacedInPlaceFile},
                                           ChangeCase{"ReplacedFile", Change::ReplacedFile},
                                           ChangeCase{"Removed", Change::Removed}),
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

class TwoSavesAtOnceTest : public OldOrNewTest,
                           public ::testing::WithParamInterface<TwoSavesCase> {};

// Two windows saving the same file at once: the lock lets one finish before the other, and
// the file holds one of the two texts whole. A file with two names that is larger than a page
// is refused by both and left as it was.
TEST_P(TwoSavesAtOnceTest, GiveOneCompleteFile) {
    const TwoSavesCase& c = GetParam();
    const bool refused = c.secondName && std::max(c.oldSize, c.shorter) > 4096;
    const std::string path = dir / "server.cfg";
    const std::string old = configText(c.oldSize, 'o');
    const std::vector<std::string> texts{configText(c.longer, 'a'), configText(c.shorter, 'b')};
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

// Whether name is a save's hidden temporary: .zcod- and 64 random bits in hex.
bool isTemporaryName(const std::string& name) {
    return name.size() == 22 && name.starts_with(".zcod-") &&
           name.find_first_not_of("0123456789abcdef", 6) == std::string::npos;
}

// The ways a save writes, each killed at every step: replace by rename (one name), in place
// within one page (a second name), and a larger file with a second name, which is refused.
struct WayCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
    bool secondName;
    bool refused;
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledSaveTest : public OldOrNewTest, public ::testing::WithParamInterface<WayCase> {
protected:
    void SetUp() override {
        OldOrNewTest::SetUp();
        const WayCase& c = GetParam();
        old = configText(c.oldSize, 'o');
        fresh = configText(c.newSize, 'n');
        freshSource = source(fresh);
    }
    // The old file again, alone in its folder but for its second name.
    void reset() const {
        for (const std::string& name : dir.entries()) ::unlink((dir / name).c_str());
        writeBytes(path, old);
        const WayCase& c = GetParam();
        if (c.secondName) ::link(path.c_str(), (dir / "second.cfg").c_str());
    }
    // An uninterrupted save takes the way the case names.
    void expectTheWay() const {
        reset();
        struct stat before {};
        ::stat(path.c_str(), &before);
        std::string reason;
        const int status = test::save(path, freshSource, SaveRun{}, &reason);
        struct stat after {};
        ::stat(path.c_str(), &after);
        const WayCase& c = GetParam();
        if (c.refused) {
            EXPECT_EQ(status, 1) << "not refused";
            EXPECT_TRUE(readBytes(path) == old) << "changed";
            return;
        }
        ASSERT_EQ(status, 0) << reason;
        EXPECT_TRUE(readBytes(path) == fresh) << "not the new text";
        EXPECT_EQ(after.st_ino != before.st_ino, !c.secondName)
            << (c.secondName ? "replaced, not written in place" : "not replaced");
    }
    // A save after a killed one: it leaves the new text under every name, or, refused, the old
    // one, and nothing else in the folder but the killed save's temporary (a kill between its
    // link and its rename leaves one, which no save may remove).
    bool nextSaveLeavesItsTextAlone() const {
        const WayCase& c = GetParam();
        const bool saved = test::save(path, freshSource, SaveRun{}) == 0;
        const std::string& text = c.refused ? old : fresh;
        Strings names = dir.entries();
        std::erase_if(names, isTemporaryName);
        const Strings expected =
            c.secondName ? Strings{"second.cfg", "server.cfg"} : Strings{"server.cfg"};
        return saved != c.refused && readBytes(path) == text &&
               (!c.secondName || readBytes(dir / "second.cfg") == text) && names == expected;
    }
    std::string path = dir / "server.cfg";
    std::string old;
    std::string fresh;
    std::string freshSource;
};

std::string tallyText(const std::map<Left, int>& left) {
    std::string text;
    for (const auto& [what, n] : left) text += std::to_string(n) + " " + test::nameOf(what) + ", ";
    return text;
}

// kill -9 after each call of the save in turn: the file holds the old text, the new one, or the
// new one followed by lines the server skips.
TEST_P(KilledSaveTest, AfterEachCallLeavesOldOrNewText) {
    expectTheWay();
    std::map<Left, int> left;
    int steps = 0;
    for (int call = 1; call <= 400; ++call) {
        reset();
        if (!test::saveKilledAfter(path, freshSource, test::stoppedAfter(std::to_string(call)))) {
            break;
        }
        ++steps;
        ++left[whatIsLeft(path, old, fresh)];
    }
    for (const Left what : {Left::Mixed, Left::Gone}) {
        count(std::string("kills that left the file ") + test::nameOf(what), left[what], steps);
    }
    EXPECT_EQ(left[Left::Mixed] + left[Left::Gone], 0) << "of " << steps << ": " << tallyText(left);
    const WayCase& c = GetParam();
    if (c.refused) {
        EXPECT_EQ(left[Left::Old], steps);
    } else {
        // The shim stopped the save up to its last call, once its text had landed.
        EXPECT_GT(left[Left::New], 0) << tallyText(left);
    }
}

// kill -9 at random moments of saves whose every call is slowed; the next save after each
// leaves its own text and nothing else.
TEST_P(KilledSaveTest, AtRandomMomentsLeavesOldOrNewText) {
    reset();
    const SaveRun slow = test::slowed(1000);
    const double full = test::secondsOf([&] { test::save(path, freshSource, slow); });
    std::mt19937 random(std::random_device{}());
    constexpr int kKills = 40;
    std::map<Left, int> left;
    int leftOver = 0;
    for (int i = 0; i < kKills; ++i) {
        reset();
        test::saveAndKill(path, freshSource, slow, full, random);
        ++left[whatIsLeft(path, old, fresh)];
        if (!nextSaveLeavesItsTextAlone()) ++leftOver;
    }
    for (const Left what : {Left::Mixed, Left::Gone}) {
        count(std::string("kills that left the file ") + test::nameOf(what), left[what], kKills);
    }
    count("next saves that left something behind", leftOver, kKills);
    EXPECT_EQ(left[Left::Mixed] + left[Left::Gone], 0)
        << "of " << kKills << ": " << tallyText(left) << "one save takes " << full << " s";
    EXPECT_EQ(leftOver, 0) << "of " << kKills << " next saves left something behind";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KilledSaveTest,
    ::testing::Values(WayCase{"Replace", 3000, 2000, false, false},
                      WayCase{"OnePageInPlaceShrinking", 3000, 2000, true, false},
                      WayCase{"OnePageInPlaceGrowing", 2000, 3000, true, false},
                      WayCase{"LargerInPlaceRefused", 96 << 10, 40 << 10, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Shrinking in place by every amount from 0 to 200 bytes, killed after each call in turn: the
// file holds the old text, the new one, or the new one followed by lines the server skips;
// the save itself succeeds with the new text alone.
TEST_F(OldOrNewTest, InPlaceShrinkOfEveryAmountLeavesWholeLines) {
    const std::string path = dir / "server.cfg";
    const std::string fresh = configText(2000, 'n');
    const std::string freshSource = source(fresh);
    std::string wrong;
    int padded = 0;
    for (std::size_t shrink = 0; shrink <= 200; ++shrink) {
        const std::string old = configText(fresh.size() + shrink, 'o');
        const auto reset = [&] {
            for (const std::string& name : dir.entries()) ::unlink((dir / name).c_str());
            writeBytes(path, old);
            ::link(path.c_str(), (dir / "second.cfg").c_str());
        };
        for (int call = 1; call <= 40; ++call) {
            reset();
            if (!test::saveKilledAfter(path, freshSource,
                                       test::stoppedAfter(std::to_string(call)))) {
                break;
            }
            const Left left = test::whatIsLeft(path, old, fresh);
            if (left == Left::Padded) ++padded;
            if (left == Left::Mixed || left == Left::Gone) {
                wrong += std::to_string(shrink) + " bytes, after call " + std::to_string(call) +
                         ": " + test::nameOf(left) + "; ";
            }
        }
        reset();
        std::string reason;
        if (test::save(path, freshSource, SaveRun{}, &reason) != 0 || readBytes(path) != fresh) {
            wrong += std::to_string(shrink) + " bytes: the save gave \"" + reason + "\"; ";
        }
    }
    EXPECT_EQ(wrong, "");
    EXPECT_GT(padded, 0) << "no kill came between the write and the truncate";
}

struct Call {
    std::string name;
    std::string file;  // device:inode
    std::string to;    // the new name of a link or rename
};

std::vector<Call> callsIn(const std::string& log) {
    std::vector<Call> calls;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        Call call;
        words >> call.name >> call.file >> call.to;
        calls.push_back(call);
    }
    return calls;
}

bool changesBytes(const std::string& call) {
    return call == "write" || call == "pwrite" || call == "ftruncate" || call == "fallocate";
}

bool syncs(const std::string& call) {
    return call == "fsync" || call == "fdatasync";
}

// What is wrong with the order: a file that takes the target's name before its last change was
// synced, or a changed file the save never synced after its last change.
std::string unsyncedFiles(const std::vector<Call>& calls, const std::string& target) {
    std::map<std::string, bool> synced;  // by file: synced since its last change
    std::string wrong;
    for (const Call& call : calls) {
        if (changesBytes(call.name)) synced[call.file] = false;
        if (syncs(call.name) && synced.contains(call.file)) synced[call.file] = true;
        const bool named = call.name == "rename" || call.name == "linkat";
        if (named && call.to == target && synced.contains(call.file) && !synced[call.file]) {
            wrong += call.name + " to " + target + " before the sync; ";
        }
    }
    for (const auto& [file, done] : synced) {
        if (!done) wrong += file + " changed and never synced after; ";
    }
    return wrong;
}

// Whether the folder (device:inode) is synced after the last call that gives target its name:
// else a crash can leave the old file under it, or no file.
bool folderSyncedAfterTheName(const std::vector<Call>& calls, const std::string& target,
                              const std::string& folder) {
    bool synced = false;
    for (const Call& call : calls) {
        if ((call.name == "rename" || call.name == "linkat") && call.to == target) synced = false;
        if (syncs(call.name) && call.file == folder) synced = true;
    }
    return synced;
}

std::string idOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

struct OrderCase {
    const char* name;
    bool existing;
    bool secondName;  // written in place
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncOrderTest : public OldOrNewTest, public ::testing::WithParamInterface<OrderCase> {};

// Every file the save writes is synced after its last change, and before it takes the
// target's name: else a crash after the rename can leave an empty or partial file there. The
// folder is synced once the name is taken.
TEST_P(SyncOrderTest, FileIsSyncedBeforeItTakesTheName) {
    const std::string path = dir / "server.cfg";
    const OrderCase& c = GetParam();
    if (c.existing) writeBytes(path, configText(3000, 'o'));
    if (c.secondName) {
        ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
    }
    const std::string log = sources / "calls.log";
    SaveRun logged = test::slowed(0);
    logged.callLog = log;
    std::string reason;
    ASSERT_EQ(test::save(path, source(configText(2000, 'n')), logged, &reason), 0) << reason;
    ASSERT_TRUE(readBytes(path) == configText(2000, 'n'));
    const std::vector<Call> calls = callsIn(readBytes(log));
    const auto wrote = std::find_if(calls.begin(), calls.end(),
                                    [](const Call& c) { return changesBytes(c.name); });
    ASSERT_NE(wrote, calls.end()) << "the shim logged no write:\n" << readBytes(log);
    EXPECT_EQ(unsyncedFiles(calls, "server.cfg"), "") << readBytes(log);
    if (!c.secondName) {
        EXPECT_TRUE(folderSyncedAfterTheName(calls, "server.cfg", idOf(dir.path())))
            << "the folder " << idOf(dir.path()) << " is not synced after the rename:\n"
            << readBytes(log);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncOrderTest,
                         ::testing::Values(OrderCase{"NewFile", false, false},
                                           OrderCase{"Replaced", true, false},
                                           OrderCase{"InPlace", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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

class FullBtrfsTest : public OldOrNewTest, public ::testing::WithParamInterface<CowCase> {};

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
        EXPECT_NE(test::flagsOf(path) & FS_NOCOW_FL, 0) << "the no-copy-on-write flag was dropped";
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

class KillWhileReplacingTest : public OldOrNewTest, public ::testing::WithParamInterface<bool> {};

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
TEST_F(OldOrNewTest, KillDuringTheSaveLeavesNoTemporaryFile) {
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

class LongNameTest : public OldOrNewTest, public ::testing::WithParamInterface<LongCase> {};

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
TEST_F(OldOrNewTest, PaddedFileRunsAsTheNewText) {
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

// Reads the FIFO at path slowly, 4 KiB a time with a pause, until the writer is gone; what it
// read. Opened before the save's open, so the save finds a reader.
class SlowReader {
public:
    explicit SlowReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
    bool ready() const { return fd_.valid(); }
    std::string readAll() const {
        std::string got;
        std::array<char, 4096> buffer{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
            if (n > 0) got.append(buffer.data(), static_cast<std::size_t>(n));
            if (n == 0 && !got.empty()) break;  // the writer closed
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }

private:
    UniqueFd fd_;
};

// A FIFO whose reader is slower than the save fills the pipe: the save waits for it, as a
// write to a device does, and every byte arrives in order.
TEST_F(OldOrNewTest, FifoWithASlowReaderGetsEveryByte) {
    const std::string path = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const SlowReader reader(path);
    ASSERT_TRUE(reader.ready());
    const std::string text = configText(std::size_t{256} << 10, 'n');  // four pipes' worth
    FileWriteResult r;
    std::thread save([&] { r = replaceFileContents(path, text); });
    const std::string got = reader.readAll();
    save.join();
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
}

enum class Failing { Close, Sync };

struct FailingCase {
    const char* name;
    Failing call;
    const char* prefix;  // of the names whose call fails
    bool secondName;     // written in place
};

void PrintTo(const FailingCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteBackErrorTest : public OldOrNewTest,
                           public ::testing::WithParamInterface<FailingCase> {};

// On a file system that reports a write-back error at close or at a sync (a FUSE file system
// of the test's own, as network file systems report them), the save says so and never saved;
// a replaced file keeps its old text and no temporary file stays.
TEST_P(WriteBackErrorTest, IsReported) {
    const FailingCase& c = GetParam();
    if (std::string(test::kFailingFs).empty()) {
        GTEST_SKIP() << "failing_fs not built (libfuse3-dev)";
    }
    const std::string under = sources / "under";
    const std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    const std::string call = c.call == Failing::Close ? "flush" : "fsync";
    const Mount mount(
        point,
        std::string(test::kFailingFs) + " " + under + " " + point + " " + call + " " + c.prefix,
        test::kFailingFs);
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string path = point + "/server.cfg";
    const std::string old = configText(3000, 'o');
    writeBytes(path, old);
    if (c.secondName) {
        ASSERT_EQ(::link(path.c_str(), (point + "/second.cfg").c_str()), 0);
    }
    const std::string fresh = configText(2000, 'n');
    const FileWriteResult r = replaceFileContents(path, fresh);
    EXPECT_FALSE(r.ok) << "said saved";
    EXPECT_EQ(r.reason, "Could not write the file: Input/output error.");
    const std::string now = readBytes(path);
    EXPECT_TRUE(c.secondName ? isOldOrNew(now, old, fresh) : now == old)
        << "the file holds " << test::nameOf(test::leftIn(now, old, fresh));
    const Strings names =
        c.secondName ? Strings{"second.cfg", "server.cfg"} : Strings{"server.cfg"};
    EXPECT_EQ(entriesOf(point), names);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WriteBackErrorTest,
    ::testing::Values(FailingCase{"InPlaceClose", Failing::Close, "server.cfg", true},
                      FailingCase{"InPlaceSync", Failing::Sync, "server.cfg", true},
                      FailingCase{"ReplacedSync", Failing::Sync, ".zcod-", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zcod
