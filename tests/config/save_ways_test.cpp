// Which way a save takes, seen from outside as the faults that hide behind right bytes would
// show: the order of its calls as the preloaded shim logs them (a file is synced before it
// takes the target's name), whether the target's inode was replaced or kept, the padding an
// in-place save leaves after each call for every shrink up to 200 bytes, and an ordinary
// user's save of a team member's file (setpriv), where root's would hide a missing check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/config/child_process.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::configText;
using test::Left;
using test::readBytes;
using test::run;
using test::SaveRun;
using test::Strings;
using test::writeBytes;

class SaveWayTest : public test::SaveFixture {};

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

struct OrderCase {
    const char* name;
    bool existing;
    bool secondName;  // written in place
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncOrderTest : public SaveWayTest, public ::testing::WithParamInterface<OrderCase> {};

// Every file the save writes is synced after its last change, and before it takes the
// target's name: else a crash after the rename can leave an empty or partial file there.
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
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncOrderTest,
                         ::testing::Values(OrderCase{"NewFile", false, false},
                                           OrderCase{"Replaced", true, false},
                                           OrderCase{"InPlace", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct WayCase {
    const char* name;
    mode_t mode;
    bool secondName;
    bool replaced;
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.name;
}

class WayTakenTest : public SaveWayTest, public ::testing::WithParamInterface<WayCase> {};

// An ordinary file of the saver's own is replaced whatever its mode, and keeps the mode; one
// with a second name is written in place. The inode shows which, where the bytes are the same.
TEST_P(WayTakenTest, InodeIsReplacedOrKeptWithTheMode) {
    const WayCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    writeBytes(path, configText(3000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.secondName) {
        ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
    }
    const ino_t before = inodeOf(path);
    std::string reason;
    ASSERT_EQ(test::save(path, source(configText(2000, 'n')), SaveRun{}, &reason), 0) << reason;
    EXPECT_TRUE(readBytes(path) == configText(2000, 'n'));
    EXPECT_EQ(inodeOf(path) != before, c.replaced)
        << (c.replaced ? "written in place, not replaced" : "replaced, not written in place");
    EXPECT_EQ(test::modeOf(path), c.mode);
    if (c.secondName) {
        EXPECT_TRUE(readBytes(dir / "second.cfg") == configText(2000, 'n'));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WayTakenTest,
                         ::testing::Values(WayCase{"Mode0600", 0600, false, true},
                                           WayCase{"Mode0640", 0640, false, true},
                                           WayCase{"Mode0644", 0644, false, true},
                                           WayCase{"Mode0660", 0660, false, true},
                                           WayCase{"Mode0755", 0755, false, true},
                                           WayCase{"SecondName", 0644, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shrinking in place by every amount from 0 to 200 bytes, killed after each call in turn: the
// file holds the old text, the new one, or the new one followed by lines the server skips;
// the save itself succeeds with the new text alone.
TEST_F(SaveWayTest, InPlaceShrinkOfEveryAmountLeavesWholeLines) {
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

// Team members: A (uid 3001) and B (uid 3002) share group 3000.
constexpr uid_t kUserA = 3001;
constexpr uid_t kUserB = 3002;
constexpr gid_t kTeam = 3000;

struct MemberCase {
    const char* name;
    uid_t owner;
    std::size_t oldSize;
    bool replaced;
    bool refused;
};

void PrintTo(const MemberCase& c, std::ostream* os) {
    *os << c.name;
}

class OrdinaryUserSavesTest : public SaveWayTest,
                              public ::testing::WithParamInterface<MemberCase> {};

// Set up as root, saved as B, an ordinary user (setpriv --reuid): B's own file is replaced and
// stays B's; A's file, which B may write but not give to A, is written in place within one
// page and stays A's, and refused unchanged when larger.
TEST_P(OrdinaryUserSavesTest, OwnerIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up the team's files";
    if (!run("command -v setpriv")) GTEST_SKIP() << "no setpriv";
    const MemberCase& c = GetParam();
    const std::string team = dir / "team";
    ASSERT_NO_FATAL_FAILURE(makeTeamFolder(team, kTeam));
    const std::string path = team + "/server.cfg";
    const std::string old = configText(c.oldSize, 'o');
    writeBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), c.owner, kTeam), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    const ino_t before = inodeOf(path);
    const std::string fresh = configText(2000, 'n');
    std::string reason;
    const int status = test::save(path, source(fresh),
                                  test::runAs(test::asUser(kUserB, kUserB, {kTeam})), &reason);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, kTeam);
    EXPECT_EQ(st.st_mode & 07777, 0664U);
    if (c.refused) {
        EXPECT_EQ(status, 1) << "not refused";
        EXPECT_TRUE(readBytes(path) == old) << "changed";
    } else {
        EXPECT_EQ(status, 0) << reason;
        EXPECT_TRUE(readBytes(path) == fresh) << "not the new text";
        EXPECT_EQ(inodeOf(path) != before, c.replaced)
            << (c.replaced ? "written in place, not replaced" : "replaced, not written in place");
    }
    EXPECT_EQ(test::entriesOf(team), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, OrdinaryUserSavesTest,
    ::testing::Values(MemberCase{"Own", kUserB, 3000, true, false},
                      MemberCase{"OtherMembersOnePage", kUserA, 3000, false, false},
                      MemberCase{"OtherMembersLarger", kUserA, 96 << 10, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zcod
