// Metadata kept or refused: a save keeps what the file was (mode, owner, group, ACL, other
// attributes, inode flags, every name of a file with several) or writes in place where a new
// file cannot take it; a new file gets what an open would give it. Other users' saves run as
// those users (setpriv), where root's would hide a missing check. What needs root or a
// feature the file system lacks skips with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "config/file_replacement.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::configText;
using test::entriesOf;
using test::flagsOf;
using test::inodeOf;
using test::kNobody;
using test::kNoGroup;
using test::kOnlyA;
using test::kTeam;
using test::kUserA;
using test::kUserB;
using test::modeOf;
using test::readBytes;
using test::savedAs;
using test::SaveRun;
using test::setFlags;
using test::Strings;
using test::writeBytes;

const std::string kNew = "new contents\r\n";

class MetadataTest : public test::SaveFixture {};

TEST_F(MetadataTest, CreatesANewFileWithTheUmaskAndLeavesNothingElse) {
    const mode_t old = ::umask(027);
    const FileWriteResult r = replaceFileContents(dir / "new.cfg", kNew);
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(readBytes(dir / "new.cfg"), kNew);
    EXPECT_EQ(modeOf(dir / "new.cfg"), 0640U);
    EXPECT_EQ(dir.entries(), Strings{"new.cfg"});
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

class WayTakenTest : public MetadataTest, public ::testing::WithParamInterface<WayCase> {};

// An ordinary file of the saver's own is replaced whatever its mode, and keeps the mode; one
// with a second name is written in place, so every name sees the save. The inode shows which,
// where the bytes are the same.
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
        EXPECT_EQ(inodeOf(dir / "second.cfg"), before);
    }
    const Strings names =
        c.secondName ? Strings{"second.cfg", "server.cfg"} : Strings{"server.cfg"};
    EXPECT_EQ(dir.entries(), names);
}

INSTANTIATE_TEST_SUITE_P(Files, WayTakenTest,
                         ::testing::Values(WayCase{"Mode0600", 0600, false, true},
                                           WayCase{"Mode0640", 0640, false, true},
                                           WayCase{"Mode0644", 0644, false, true},
                                           WayCase{"Mode0660", 0660, false, true},
                                           WayCase{"Mode0755", 0755, false, true},
                                           WayCase{"SecondName", 0644, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
TEST_F(MetadataTest, AclAndAttributesSurviveTheReplace) {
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
TEST_F(MetadataTest, NewFileInAFolderWithADefaultAclGetsWhatAnOpenGives) {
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
TEST_F(MetadataTest, AttributesThatCannotBeCopiedAreKeptByWritingInPlace) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0622), 0);
    if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const ino_t inode = inodeOf(path);
    std::string reason;
    ASSERT_EQ(test::save(path, source(kNew), savedAs(kNobody, kNoGroup), &reason), 0) << reason;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(attributeOf(path, "user.note"), "kept");
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

// chattr +d +A +S: the replaced file keeps them.
TEST_F(MetadataTest, InodeFlagsAreKept) {
    const std::string path = dir / "server.cfg";
    writeBytes(path, configText(3000, 'o'));
    const int kept = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    if (!setFlags(path, flagsOf(path) | kept)) GTEST_SKIP() << "no inode flags here";
    const ino_t before = inodeOf(path);
    const FileWriteResult r = replaceFileContents(path, configText(2000, 'n'));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_NE(inodeOf(path), before) << "expected a replaced file";
    EXPECT_EQ(flagsOf(path) & kept, kept);
}

// +j, which only a user with CAP_SYS_RESOURCE may set, cannot be given to a new file by an
// ordinary user (nor by a root without that capability, as in a container): their save is
// written in place, so the flag stays. The file gets it on an ext4 image, from debugfs.
TEST_F(MetadataTest, FlagThatCannotBeCarriedIsKeptByWritingInPlace) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const std::string files = sources / "files";
    const std::string image = sources / "ext4.img";
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    writeBytes(files + "/server.cfg", configText(3000, 'o'));
    constexpr int kExtents = 0x80000;  // EXT4_EXTENTS_FL, which mkfs.ext4 -d gives every file
    if (!test::run("mkfs.ext4 -q -F -d " + files + " " + image + " 32M") ||
        !test::run("debugfs -w -R 'set_inode_field /server.cfg flags " +
                   std::to_string(kExtents | FS_JOURNAL_DATA_FL) + "' " + image)) {
        GTEST_SKIP() << "no mkfs.ext4 -d or debugfs (e2fsprogs)";
    }
    const std::string point = dir / "m";
    const test::Mount mount(point, "mount -o loop " + image + " " + point, "debugfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string path = point + "/server.cfg";
    ASSERT_NE(flagsOf(path) & FS_JOURNAL_DATA_FL, 0) << "debugfs did not set +j";
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(point.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const ino_t before = inodeOf(path);
    const std::string text = configText(2500, 'b');
    std::string reason;
    ASSERT_EQ(test::save(path, source(text), savedAs(kNobody, kNoGroup), &reason), 0) << reason;
    EXPECT_EQ(readBytes(path), text);
    EXPECT_EQ(inodeOf(path), before) << "replaced by a file without +j";
    EXPECT_NE(flagsOf(path) & FS_JOURNAL_DATA_FL, 0) << "+j was dropped";
    EXPECT_EQ(entriesOf(point), (Strings{"lost+found", "server.cfg"}));
}

struct BindfsCase {
    const char* name;
    const char* option;  // of bindfs, that keeps a new file from taking the old one's metadata
};

void PrintTo(const BindfsCase& c, std::ostream* os) {
    *os << c.name;
}

class MetadataThatCannotBeSetTest : public MetadataTest,
                                    public ::testing::WithParamInterface<BindfsCase> {};

// Through bindfs that lets the old file's attributes be read but not set (as some network
// file systems do), or ignores a mode change (as a CIFS mount with a fixed file_mode does), a
// new file cannot be what the old one was: the save writes in place, so its mode and
// attributes stay.
TEST_P(MetadataThatCannotBeSetTest, IsKeptByWritingInPlace) {
    const BindfsCase& c = GetParam();
    const std::string under = sources / "under";
    const std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    const std::string real = under + "/server.cfg";
    const std::string old = configText(3000, 'o');
    writeBytes(real, old);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    if (::setxattr(real.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    const test::Mount mount(point, std::string("bindfs ") + c.option + " " + under + " " + point,
                            "bindfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const ino_t before = inodeOf(real);
    const std::string text = configText(2000, 'n');
    const FileWriteResult r = replaceFileContents(point + "/server.cfg", text);
    ASSERT_TRUE(r.ok) << r.reason;
    // In place on FUSE the save writes one whole page: the new text and lines the server skips.
    const test::Left left = test::leftIn(readBytes(real), old, text);
    EXPECT_TRUE(left == test::Left::New || left == test::Left::Padded) << test::nameOf(left);
    EXPECT_EQ(inodeOf(real), before) << "replaced by a file without what the old one had";
    EXPECT_EQ(modeOf(real), 0640U);
    EXPECT_EQ(attributeOf(real, "user.note"), "kept");
    EXPECT_EQ(entriesOf(under), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Options, MetadataThatCannotBeSetTest,
                         ::testing::Values(BindfsCase{"AttributesReadOnly", "--xattr-ro"},
                                           BindfsCase{"ModeChangesIgnored", "--chmod-ignore"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OwnerCase {
    const char* name;
    mode_t folderMode;  // the folder is root's, group kTeam
    gid_t fileGroup;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherUserSavesTest : public MetadataTest, public ::testing::WithParamInterface<OwnerCase> {};

// B saving A's file keeps it A's, with its group and mode, and A can save it again.
TEST_P(OtherUserSavesTest, FileStaysTheOwners) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const OwnerCase& c = GetParam();
    const std::string team = dir / "team";
    ASSERT_EQ(::mkdir(team.c_str(), 0755), 0);
    ASSERT_EQ(::chown(team.c_str(), 0, kTeam), 0);
    ASSERT_EQ(::chmod(team.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = team + "/server.cfg";
    writeBytes(path, configText(3000, 'a'));
    ASSERT_EQ(::chown(path.c_str(), kUserA, c.fileGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.fileGroup == kTeam ? 0664 : 0666), 0);
    const std::string fromB = source(configText(2000, 'b'));
    const std::string fromA = source(configText(2500, 'c'));
    std::string reason;
    ASSERT_EQ(test::save(path, fromB, savedAs(kUserB, kUserB, {kTeam}), &reason), 0) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(readBytes(path), configText(2000, 'b'));
    EXPECT_EQ(st.st_uid, kUserA);
    EXPECT_EQ(st.st_gid, c.fileGroup);
    EXPECT_EQ(st.st_mode & 07777, c.fileGroup == kTeam ? 0664U : 0666U);
    const SaveRun a = savedAs(kUserA, kUserA, {kTeam, kOnlyA});
    EXPECT_EQ(test::save(path, fromA, a, &reason), 0) << "A's next save: " << reason;
    EXPECT_EQ(readBytes(path), configText(2500, 'c'));
    EXPECT_EQ(entriesOf(team), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Folders, OtherUserSavesTest,
                         ::testing::Values(OwnerCase{"TeamFolder", 0775, kTeam},
                                           OwnerCase{"SetgidFolder", 02775, kTeam},
                                           OwnerCase{"GroupBIsNotIn", 0777, kOnlyA}),
                         [](const auto& info) { return std::string(info.param.name); });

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

class OrdinaryUserSavesTest : public MetadataTest,
                              public ::testing::WithParamInterface<MemberCase> {};

// Set up as root, saved as B, an ordinary user (setpriv --reuid): B's own file is replaced and
// stays B's; A's file, which B may write but not give to A, is written in place within one
// page and stays A's, and refused unchanged when larger.
TEST_P(OrdinaryUserSavesTest, OwnerIsKept) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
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
    const int status = test::save(path, source(fresh), savedAs(kUserB, kUserB, {kTeam}), &reason);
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
