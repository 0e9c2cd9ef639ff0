// Nothing of another's touched or exposed: another user spying on the folder with inotify
// reads no byte of a private file's text, other members' files in a team folder (the
// temporary of a save in progress among them) stay as they were, a link swapped in for a FIFO
// is not followed to the saver's own file, links are followed as an open would, and one
// another user planted in a sticky folder anyone may write to is not followed at all. Other
// users are real ones (setpriv). What needs root, a mount or a tool that is missing skips with
// the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "config/file_replacement.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::configText;
using test::count;
using test::entriesOf;
using test::kTeam;
using test::kUserA;
using test::kUserB;
using test::Mount;
using test::readBytes;
using test::savedAs;
using test::SaveRun;
using test::Strings;
using test::writeBytes;

const std::string kNew = "new contents\r\n";

class OthersFilesTest : public test::SaveFixture {};

struct LinkCase {
    const char* name;
    bool targetExists;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SymlinkTest : public OthersFilesTest, public ::testing::WithParamInterface<LinkCase> {};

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

// Between the save's look at the name and its open, another member of the folder puts there a
// link to the saver's private file elsewhere: the save does not follow it, says why, and the
// private file and the link stay as they were.
TEST_F(OthersFilesTest, LinkPutInBeforeTheOpenIsNotFollowed) {
    const std::string path = dir / "server.cfg";
    const std::string own = sources / "own.cfg";
    const std::string ownText = configText(3000, 'p');
    writeBytes(own, ownText);
    ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
    writeBytes(path, configText(2000, 'o'));
    const auto plantLink = [&] {
        ::unlink(path.c_str());
        ::symlink(own.c_str(), path.c_str());
    };
    std::string reason;
    EXPECT_EQ(test::saveSteppedBy(path, source(configText(2500, 'n')),
                                  test::stoppedBefore("open:server.cfg"), plantLink, &reason),
              1);
    EXPECT_EQ(reason,
              "Could not write the file: it was replaced by another while it was being opened.\n");
    EXPECT_TRUE(readBytes(own) == ownText) << "the linked file was written";
    EXPECT_EQ(test::modeOf(own), 0600U);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

// A member of the folder swaps a link to the saver's own file in for the FIFO, again and
// again, while the saver saves to the FIFO: the saver's file is never written in place.
TEST_F(OthersFilesTest, LinkSwappedInForAFifoIsNotFollowed) {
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

// Every line of the spy's report that names a marker: the saves whose password it read.
std::set<std::string> markersRead(const std::string& report, const std::string& marker) {
    std::set<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(marker);
        if (line.rfind("read: ", 0) == 0 && at != std::string::npos) {
            found.insert(line.substr(at, line.find('"', at) - at));
        }
    }
    return found;
}

// A config text whose Rcon password is the marker.
std::string textWithPassword(const std::string& password) {
    return "set rconpassword \"" + password + "\"\r\n" + configText(2500, 'p');
}

// Another user (B, uid 3002) watches the folder with inotify and opens every new entry at once,
// on bindfs, where the save has no O_TMPFILE and its new file has a name from the start. The
// file is its owner's alone (0600): in 100 saves the spy reads no byte of the password. A
// readable file made beside them shows the spy sees and reads what it may.
TEST_F(OthersFilesTest, SpyOfAnotherUserReadsNoPassword) {
    const std::string under = sources / "under";
    const std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const Mount mount(point, "bindfs " + under + " " + point, "bindfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const std::string path = point + "/server.cfg";
    writeBytes(path, configText(2000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::string marker = "zcod-marker-";
    const std::string report = sources / "spy.out";
    const pid_t spy =
        test::startProgram({test::kSpy, point, marker}, savedAs(kUserB, kUserB), report);
    ASSERT_GT(spy, 0);
    const bool ready = test::waitFor([&] { return readBytes(report).starts_with("ready\n"); });
    if (!ready) {
        ::kill(spy, SIGKILL);
        ::waitpid(spy, nullptr, 0);
        FAIL() << "the spy did not start: " << readBytes(report);
    }
    constexpr int kSaves = 100;
    int failed = 0;
    for (int i = 0; i < kSaves; ++i) {
        const std::string text = source(textWithPassword(marker + std::to_string(i)));
        if (test::save(path, text, test::slowed(200)) != 0) ++failed;
    }
    writeBytes(point + "/control.cfg", textWithPassword(marker + "control"));
    ::kill(spy, SIGTERM);
    ASSERT_EQ(test::finish(spy), 0) << readBytes(report);
    std::set<std::string> read = markersRead(readBytes(report), marker);
    ASSERT_EQ(read.erase(marker + "control"), 1U)
        << "the spy did not read a file it may read: " << readBytes(report);
    count("saves whose password the spy read", static_cast<int>(read.size()), kSaves);
    EXPECT_EQ(read.size(), 0U) << "the spy read passwords such as " << *read.begin();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(test::modeOf(path), 0600U);
    EXPECT_EQ(readBytes(path), textWithPassword(marker + std::to_string(kSaves - 1)));
}

struct Entry {
    ino_t inode = 0;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> entriesWithContents(const std::string& folder) {
    std::map<std::string, Entry> all;
    for (const std::string& name : entriesOf(folder)) {
        const std::string path = std::filesystem::path(folder) / name;
        struct stat st {};
        ::lstat(path.c_str(), &st);
        all[name] = Entry{st.st_ino, readBytes(path)};
    }
    return all;
}

// Kills B's save of b.cfg after each call in turn until it has a temporary file standing under
// a name: what a save in progress on another machine looks like here, whose lock this machine
// cannot see. False when no call leaves one.
bool leaveTemporaryOfAnotherMachine(const std::string& team, const std::string& source) {
    const Strings before = entriesOf(team);
    for (int call = 1; call <= 40; ++call) {
        SaveRun stepped = test::stoppedAfter(std::to_string(call));
        stepped.prefix = test::asUser(kUserB, kUserB, {kTeam});
        if (!test::saveKilledAfter(team + "/b.cfg", source, stepped)) return false;
        if (entriesOf(team).size() > before.size()) return true;
    }
    return false;
}

// A team folder (setgid 2775, group 3000) holds files of member B's: one B named .zcod-abcdefgh,
// names like a save's temporaries and the copy an older save kept, and the temporary of a
// save of B's in progress on another machine. A's save of a.cfg leaves every one as it was.
TEST_F(OthersFilesTest, TeamFolderSaveLeavesOtherMembersFiles) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const std::string team = dir / "team";
    ASSERT_NO_FATAL_FAILURE(makeTeamFolder(team, kTeam));
    const auto place = [&](const std::string& name, uid_t owner, const std::string& bytes) {
        const std::string path = std::filesystem::path(team) / name;
        writeBytes(path, bytes);
        ASSERT_EQ(::chown(path.c_str(), owner, kTeam), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    };
    place("a.cfg", kUserA, configText(3000, 'a'));
    place("b.cfg", kUserB, configText(3000, 'b'));
    if (!leaveTemporaryOfAnotherMachine(team, source(configText(2500, 'c')))) {
        GTEST_SKIP() << "no call of B's save left a temporary file under a name";
    }
    place(".zcod-abcdefgh", kUserB, "B's own notes\n");
    place(".zcod-3c5d0d62f8a1b7e4", kUserB, configText(2000, 'x'));
    place(".zcod-3c5d0d62f8a1b7e4.old", kUserB, configText(2000, 'y'));
    const std::map<std::string, Entry> before = entriesWithContents(team);
    std::string reason;
    const SaveRun asA = savedAs(kUserA, kUserA, {kTeam});
    ASSERT_EQ(test::save(team + "/a.cfg", source(configText(2000, 'n')), asA, &reason), 0)
        << reason;
    EXPECT_EQ(readBytes(team + "/a.cfg"), configText(2000, 'n'));
    const std::map<std::string, Entry> after = entriesWithContents(team);
    int touched = 0;
    for (const auto& [name, entry] : before) {
        if (name == "a.cfg") continue;
        const auto now = after.find(name);
        if (now == after.end() || now->second != entry) {
            ADD_FAILURE() << name << (now == after.end() ? " was deleted" : " was changed");
            ++touched;
        }
    }
    count("other members' files deleted or changed", touched, static_cast<int>(before.size()) - 1);
    for (const auto& [name, entry] : after) {
        EXPECT_TRUE(before.contains(name)) << "the save left " << name;
    }
}

// A link at the name user A (uid 3001) saves to, pointing at A's private file (0600 in a 0700
// folder), planted through setpriv by the link's owner in a folder of the case's mode and
// owner (group 3000). The save follows it as the kernel's fs.protected_symlinks would, whatever
// that is set to (the test never sets it): not another user's link in a sticky folder anyone
// may write to, unless it is the folder owner's. Refused, neither the link nor the file changes.
struct SharedLinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool asRoot;  // root saves, not A
    bool followed;
};

void PrintTo(const SharedLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkInSharedFolderTest : public OthersFilesTest,
                               public ::testing::WithParamInterface<SharedLinkCase> {};

TEST_P(LinkInSharedFolderTest, FollowedAsTheKernelWould) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    std::cout << "fs.protected_symlinks = " << readBytes("/proc/sys/fs/protected_symlinks");
    const SharedLinkCase& c = GetParam();
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sources.path().c_str(), 0755), 0);
    const std::string shared = dir / "shared";
    const std::string home = dir / "home";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, kTeam), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(home.c_str(), kUserA, kUserA), 0);
    const std::string secret = home + "/private.cfg";
    const std::string old = configText(2000, 's');
    writeBytes(secret, old);
    ASSERT_EQ(::chown(secret.c_str(), kUserA, kUserA), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string link = shared + "/server.cfg";
    const pid_t plant =
        test::startProgram({"ln", "-s", secret, link}, savedAs(c.linkOwner, c.linkOwner, {kTeam}));
    ASSERT_EQ(test::finish(plant), 0) << "could not plant the link";
    struct stat linkBefore {};
    ASSERT_EQ(::lstat(link.c_str(), &linkBefore), 0);
    ASSERT_EQ(linkBefore.st_uid, c.linkOwner);
    struct stat secretBefore {};
    ASSERT_EQ(::stat(secret.c_str(), &secretBefore), 0);
    const std::string fresh = configText(2500, 'n');
    const SaveRun as = c.asRoot ? SaveRun{} : savedAs(kUserA, kUserA);
    std::string reason;
    const int status = test::save(link, source(fresh), as, &reason);
    struct stat linkAfter {};
    ASSERT_EQ(::lstat(link.c_str(), &linkAfter), 0);
    EXPECT_TRUE(S_ISLNK(linkAfter.st_mode) && linkAfter.st_ino == linkBefore.st_ino)
        << "the link was replaced";
    EXPECT_EQ(std::filesystem::read_symlink(link), secret);
    if (c.followed) {
        EXPECT_EQ(status, 0) << reason;
        EXPECT_EQ(readBytes(secret), fresh);
        EXPECT_EQ(test::modeOf(secret), 0600U);
        return;
    }
    EXPECT_EQ(status, 1) << "the save followed the link";
    EXPECT_TRUE(reason.starts_with("Could not write the file: it is a link another user made"))
        << reason;
    EXPECT_TRUE(readBytes(secret) == old) << "the private file was replaced";
    struct stat secretAfter {};
    ASSERT_EQ(::stat(secret.c_str(), &secretAfter), 0);
    EXPECT_EQ(secretAfter.st_ino, secretBefore.st_ino);
    EXPECT_EQ(secretAfter.st_mtim.tv_nsec, secretBefore.st_mtim.tv_nsec);
    EXPECT_EQ(entriesOf(shared), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkInSharedFolderTest,
    ::testing::Values(SharedLinkCase{"PlantedInSticky", 01777, 0, kUserB, false, false},
                      SharedLinkCase{"PlantedInStickyRootSaves", 01777, 0, kUserB, true, false},
                      SharedLinkCase{"OwnInSticky", 01777, 0, kUserA, false, true},
                      SharedLinkCase{"FolderOwnersInSticky", 01777, kUserB, kUserB, false, true},
                      SharedLinkCase{"AnotherUsersNotSticky", 0777, 0, kUserB, false, true},
                      SharedLinkCase{"AnotherUsersStickyNotForAll", 01775, 0, kUserB, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zcod
