// Network and shared folders: two machines saving one file of a network folder (two sshfs
// mounts of one folder, served by an sshd of the test's own on a loopback port), by rename and
// in place, and a reader on the server's side; two saves at once on a FUSE file system without
// O_TMPFILE (bindfs), the one page an in-place save writes there, vfat through FUSE, and the
// shared folders where a user may write a file but not replace it (sticky, or one that takes
// no new file), saved as that user (setpriv). What needs root, a mount or a tool that is missing
// skips with the reason.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "config/file_descriptor.h"
#include "config/file_replacement.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::configText;
using test::count;
using test::entriesOf;
using test::inodeOf;
using test::kNobody;
using test::kNoGroup;
using test::Mount;
using test::readBytes;
using test::run;
using test::SaveRun;
using test::slowed;
using test::startSave;
using test::Strings;
using test::waitFor;
using test::writeBytes;

constexpr const char* kSshd = "/usr/sbin/sshd";

class SharedFolderTest : public test::SaveFixture {};

// A free TCP port on the loopback address, 0 when none is given.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    auto* any = reinterpret_cast<sockaddr*>(&address);  // NOLINT: the socket API's own cast
    const bool bound =
        fd >= 0 && ::bind(fd, any, length) == 0 && ::getsockname(fd, any, &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address),  // NOLINT: as above
                             sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// An sshd of the test's own, run as nobody on a free loopback port with a host key and a user
// key made here, serving SFTP only; stopped when it goes.
class SshServer {
public:
    explicit SshServer(const std::string& home) : home_(home) {
        if (::geteuid() != 0) {
            why_ = "needs root to serve as another user";
        } else if (!std::filesystem::exists(kSshd) || !run("command -v ssh-keygen")) {
            why_ = "no sshd or ssh-keygen (openssh-server)";
        } else if (!makeKeys()) {
            why_ = "could not make the keys in " + home;
        } else {
            start();
        }
    }
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;
    ~SshServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    bool running() const { return pid_ > 0; }
    const std::string& why() const { return why_; }

    // The sshfs command that mounts folder (served as nobody) on point.
    std::string sshfs(const std::string& folder, const std::string& point) const {
        return "sshfs -o IdentityFile=" + home_ + "/user" +
               ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,"
               "LogLevel=ERROR,port=" +
               std::to_string(port_) + " nobody@127.0.0.1:" + folder + " " + point;
    }

private:
    bool makeKeys() const {
        const std::string keys = "ssh-keygen -q -t ed25519 -N '' -f " + home_ + "/host && " +
                                 "ssh-keygen -q -t ed25519 -N '' -f " + home_ + "/user && cp " +
                                 home_ + "/user.pub " + home_ + "/authorized_keys && chown -R " +
                                 "nobody:nogroup " + home_;
        return run(keys);
    }

    // PAM only so that a locked account such as nobody's may log in with a key.
    void writeConfig() const {
        writeBytes(home_ + "/sshd_config",
                   "ListenAddress 127.0.0.1:" + std::to_string(port_) + "\nHostKey " + home_ +
                       "/host\nAuthorizedKeysFile " + home_ +
                       "/authorized_keys\nPidFile none\nStrictModes no\nUsePAM yes\n"
                       "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                       "PrintMotd no\nSubsystem sftp internal-sftp\n");
    }

    // A port taken between the choice and sshd's bind ends sshd: another port is tried.
    void start() {
        for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
            port_ = freeLoopbackPort();
            if (port_ == 0) break;
            writeConfig();
            const pid_t pid =
                test::startProgram({kSshd, "-D", "-e", "-f", home_ + "/sshd_config"},
                                   test::savedAs(kNobody, kNoGroup), home_ + "/sshd.log");
            if (pid < 0) break;
            bool gone = false;
            waitFor([&] {
                gone = test::exited(pid);
                return gone || acceptsConnections(port_);
            });
            if (!gone && acceptsConnections(port_)) {
                pid_ = pid;
            } else if (!gone) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (pid_ <= 0) why_ = "sshd did not start: " + readBytes(home_ + "/sshd.log");
    }

    std::string home_;
    std::string why_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// What the rounds of two machines' saves gave besides the file.
struct Rounds {
    int failed = 0;
    std::set<std::string> reasons;
    int keptInode = 0;  // rounds with a save that said saved and the old file still there
};

// One round: each machine saves its own text of the round (written in scratch) through its
// mount, the first as slowFirst says. What the served file is then: whole (a text of a save that
// said saved), mixed, or gone.
std::string twoMachinesSave(int round, const std::string& real,
                            const std::array<std::string, 2>& mounted, const SaveRun& slowFirst,
                            const std::string& scratch, Rounds& tally) {
    const std::string mark = "// round " + std::to_string(round) + "\r\n";
    const std::array<std::string, 2> texts{mark + configText(3000, 'a'),
                                           mark + configText(2000, 'b')};
    std::array<std::string, 2> from;
    for (std::size_t m = 0; m < 2; ++m) {
        from.at(m) = scratch + "/machine" + std::to_string(m);
        writeBytes(from.at(m), texts.at(m));
    }
    // Held open, the old inode cannot be freed and its number given to a new file.
    const UniqueFd old(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat before {};
    ::fstat(old.get(), &before);
    const std::array<pid_t, 2> saves{
        test::startSave(mounted[0], from[0], slowFirst, from[0] + ".out"),
        test::startSave(mounted[1], from[1], SaveRun{}, from[1] + ".out")};
    std::array<bool, 2> saved{};
    for (std::size_t m = 0; m < 2; ++m) {
        saved.at(m) = test::finish(saves.at(m)) == 0;
        if (saved.at(m)) continue;
        ++tally.failed;
        tally.reasons.insert(readBytes(from.at(m) + ".out"));
    }
    struct stat after {};
    if (::stat(real.c_str(), &after) != 0) return "gone";
    if ((saved[0] || saved[1]) && after.st_ino == before.st_ino) ++tally.keptInode;
    const std::string now = readBytes(real);
    return (now == texts[0] && saved[0]) || (now == texts[1] && saved[1]) ? "whole" : "mixed";
}

// Two machines save one file of a network folder at once, 100 times: two sshfs mounts of one
// folder, whose locks do not reach each other. The file has one name and its owner's mode, so
// each save replaces it by rename, the way this test exercises (its inode changes every round).
// The file always holds one of the round's two whole texts, from a save that said saved, and
// no save fails: none holds the old file open at its rename, which FUSE would first move aside
// to a hidden name, leaving the other machine's save no file for a moment.
TEST_F(SharedFolderTest, TwoMachinesReplacingByRenameLeaveOneWholeText) {
    const std::string home = dir / "ssh";
    const std::string served = home + "/served";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(served.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const SshServer server(home);
    if (!server.running()) GTEST_SKIP() << server.why();
    const Mount first(dir / "first", server.sshfs(served, dir / "first"), "sshfs");
    if (!first.mounted()) GTEST_SKIP() << first.why();
    const Mount second(dir / "second", server.sshfs(served, dir / "second"), "sshfs");
    if (!second.mounted()) GTEST_SKIP() << second.why();
    const std::string real = served + "/server.cfg";
    writeBytes(real, configText(1000, 'o'));
    ASSERT_EQ(::chown(real.c_str(), kNobody, kNoGroup), 0);
    constexpr int kRounds = 100;
    std::map<std::string, int> rounds;
    Rounds tally;
    for (int i = 0; i < kRounds; ++i) {
        // Every other round one machine is slower, so each order of the steps comes up.
        ++rounds[twoMachinesSave(i, real, {dir / "first/server.cfg", dir / "second/server.cfg"},
                                 i % 2 == 1 ? test::slowed(300) : SaveRun{}, sources.path(),
                                 tally)];
    }
    for (const char* what : {"gone", "mixed", "whole"}) {
        count(std::string("rounds that left the file ") + what, rounds[what], kRounds);
    }
    count("saves that failed", tally.failed, 2 * kRounds);
    EXPECT_EQ(rounds["whole"], kRounds)
        << rounds["gone"] << " rounds left no file, " << rounds["mixed"]
        << " a mix or the text of a save that failed";
    EXPECT_EQ(tally.failed, 0) << (tally.reasons.empty() ? "" : *tally.reasons.begin());
    EXPECT_EQ(tally.keptInode, 0) << "rounds did not replace the file: not the rename path";
    // FUSE's hidden names go once the mount releases the files, a moment after the close.
    waitFor([&] { return entriesOf(served).size() == 1; });
    EXPECT_EQ(entriesOf(served), Strings{"server.cfg"});
}

// On bindfs, saves of two files in one folder and of one file from two programs at once all
// succeed: no save clears another's temporary file, and a name gone for a moment is retried.
TEST_F(SharedFolderTest, ConcurrentSavesOnFuseAllSucceed) {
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
TEST_F(SharedFolderTest, OverwritesOnFuseVfatSave) {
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

struct InPlaceCase {
    const char* name;
    mode_t folderMode;  // the folder is root's
    uid_t fileOwner;
    mode_t fileMode;
    bool appendOnly = false;  // chattr +a: names may be added, never removed or replaced
};

// Lifts an append-only folder's flag when it goes, so that it can be removed.
class AppendOnly {
public:
    explicit AppendOnly(std::string folder) : folder_(std::move(folder)) {}
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;
    ~AppendOnly() {
        if (set_) test::setFlags(folder_, test::flagsOf(folder_) & ~FS_APPEND_FL);
    }
    bool set() { return set_ = test::setFlags(folder_, test::flagsOf(folder_) | FS_APPEND_FL); }

private:
    std::string folder_;
    bool set_ = false;
};

// Whether name is a save's hidden temporary: .zcod- and 64 random bits in hex.
bool isTemporaryName(const std::string& name) {
    return name.size() == 22 && name.starts_with(".zcod-") &&
           name.find_first_not_of("0123456789abcdef", 6) == std::string::npos;
}

void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class WritableNotReplaceableTest : public SharedFolderTest,
                                   public ::testing::WithParamInterface<InPlaceCase> {};

// A user (nobody) may write the file but not replace it: in a sticky shared folder, a file of
// another user's; in a folder that takes no new file, one of the user's own. It is written in
// place and stays its owner's, with nothing left beside it.
TEST_P(WritableNotReplaceableTest, IsWrittenInPlace) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const InPlaceCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    writeBytes(path, configText(500, 'o'));
    ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
    AppendOnly appendOnly(dir.path());
    if (c.appendOnly && !appendOnly.set()) GTEST_SKIP() << "no append-only folders here";
    const ino_t inode = inodeOf(path);
    std::string reason;
    const int status =
        test::save(path, source(configText(300, 'n')), test::savedAs(kNobody, kNoGroup), &reason);
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_EQ(status, 0) << reason;
    EXPECT_EQ(readBytes(path), configText(300, 'n'));
    EXPECT_EQ(inodeOf(path), inode) << "the file was replaced";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.fileOwner);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    // In an append-only folder nothing can be removed: the temporary the save linked there
    // before its rename was refused stays, for root to delete.
    Strings names = dir.entries();
    const auto temporaries = std::erase_if(names, isTemporaryName);
    EXPECT_EQ(names, Strings{"server.cfg"});
    if (c.appendOnly) {
        count("temporaries an append-only folder kept", static_cast<int>(temporaries), 1);
    } else {
        EXPECT_EQ(temporaries, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, WritableNotReplaceableTest,
                         ::testing::Values(InPlaceCase{"StickyAnotherUsers", 01777, 0, 0666},
                                           InPlaceCase{"TakesNoNewFile", 0555, kNobody, 0644},
                                           InPlaceCase{"AppendOnlyOwn", 0777, kNobody, 0644, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DropCase {
    const char* name;
    bool existing;  // the saver's own file is there already
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderThatCannotBeReadTest : public SharedFolderTest,
                                   public ::testing::WithParamInterface<DropCase> {};

// A drop folder (0733, root's): others may put files in it but not list it. Their save makes a
// new file there, or replaces their own, as in any folder.
TEST_P(FolderThatCannotBeReadTest, TakesTheSave) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const std::string drop = dir / "drop";
    ASSERT_EQ(::mkdir(drop.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(drop.c_str(), 0733), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = drop + "/server.cfg";
    const DropCase& c = GetParam();
    if (c.existing) {
        writeBytes(path, configText(3000, 'o'));
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
    }
    const std::string fresh = configText(2000, 'n');
    std::string reason;
    ASSERT_EQ(test::save(path, source(fresh), test::savedAs(kNobody, kNoGroup), &reason), 0)
        << reason;
    EXPECT_TRUE(readBytes(path) == fresh);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(entriesOf(drop), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Files, FolderThatCannotBeReadTest,
                         ::testing::Values(DropCase{"NewFile", false}, DropCase{"OwnFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether now is text, whole, with or without lines the server skips after it.
bool holdsWhole(const std::string& now, const std::string& text) {
    return now.compare(0, text.size(), text) == 0 &&
           test::onlySkippedLines(std::string_view(now).substr(text.size()));
}

// A folder of sshd's user served on two sshfs mounts, as two machines see one network folder.
class TwoMachinesTest : public SharedFolderTest {
protected:
    void SetUp() override {
        SharedFolderTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(served.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        server = std::make_unique<SshServer>(home);
        if (!server->running()) GTEST_SKIP() << server->why();
        for (const std::string& point : points) {
            mounts.push_back(std::make_unique<Mount>(point, server->sshfs(served, point), "sshfs"));
            if (!mounts.back()->mounted()) GTEST_SKIP() << mounts.back()->why();
        }
    }
    void TearDown() override {
        mounts.clear();
        server.reset();
    }
    std::string home = dir / "ssh";
    std::string served = home + "/served";
    std::string real = served + "/server.cfg";
    std::array<std::string, 2> points{dir / "first", dir / "second"};
    std::unique_ptr<SshServer> server;
    std::vector<std::unique_ptr<Mount>> mounts;
};

// Two machines save at once, 100 rounds, a file that must be rewritten in place: sshd's user
// may write it but not make a file in its folder. Each machine's calls are slowed, one more
// than the other in turn, so that one's write falls between the other's steps. Every round
// leaves one of the two texts whole (lines the server skips may follow), from a save that said
// saved.
TEST_F(TwoMachinesTest, RewritingInPlaceLeaveOneWholeText) {
    ASSERT_EQ(::chown(served.c_str(), 0, 0), 0);
    writeBytes(real, configText(1000, 'o'));
    ASSERT_EQ(::chown(real.c_str(), kNobody, kNoGroup), 0);
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    constexpr int kRounds = 100;
    int mixed = 0;
    int failed = 0;
    std::set<std::string> reasons;
    for (int i = 0; i < kRounds; ++i) {
        const std::string mark = "// round " + std::to_string(i) + "\r\n";
        const std::array<std::string, 2> texts{mark + configText(3000, 'a'),
                                               mark + configText(2000, 'b')};
        std::array<std::string, 2> from;
        std::array<pid_t, 2> saves{};
        for (std::size_t m = 0; m < 2; ++m) {
            from.at(m) = source(texts.at(m));
            const bool slower = static_cast<std::size_t>(i % 2) == m;
            saves.at(m) = test::startSave(points.at(m) + "/server.cfg", from.at(m),
                                          test::slowed(slower ? 300 : 100), from.at(m) + ".out");
        }
        std::array<bool, 2> saved{};
        for (std::size_t m = 0; m < 2; ++m) {
            saved.at(m) = test::finish(saves.at(m)) == 0;
            if (saved.at(m)) continue;
            ++failed;
            reasons.insert(readBytes(from.at(m) + ".out"));
        }
        const std::string now = readBytes(real);
        if (!(saved[0] && holdsWhole(now, texts[0])) && !(saved[1] && holdsWhole(now, texts[1]))) {
            ++mixed;
        }
    }
    count("rounds that left the file mixed", mixed, kRounds);
    count("saves that failed", failed, 2 * kRounds);
    EXPECT_EQ(mixed, 0) << "of " << kRounds << " rounds";
    EXPECT_EQ(failed, 0) << (reasons.empty() ? "" : *reasons.begin());
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
}

// A reader on the server's own disk opens the file over and over while one machine saves it
// 100 times through its mount, by rename, with nothing else open on that mount: every open
// finds a file.
TEST_F(TwoMachinesTest, ReaderOnTheServerAlwaysFindsTheFile) {
    writeBytes(real, configText(1000, 'o'));
    ASSERT_EQ(::chown(served.c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chown(real.c_str(), kNobody, kNoGroup), 0);
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    std::atomic<bool> done{false};
    std::atomic<int> opens{0};
    std::atomic<int> missing{0};
    std::thread reader([&] {
        while (!done) {
            const UniqueFd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
            ++opens;
            if (!fd.valid()) ++missing;
        }
    });
    constexpr int kSaves = 100;
    int failed = 0;
    for (int i = 0; i < kSaves; ++i) {
        const std::string text = configText(2000 + static_cast<std::size_t>(i), 'n');
        if (test::save(points[0] + "/server.cfg", source(text), SaveRun{}) != 0) ++failed;
    }
    done = true;
    reader.join();
    count("opens that found no file", missing, opens);
    EXPECT_EQ(missing, 0) << "of " << opens << " opens";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readBytes(real), configText(2000 + kSaves - 1, 'n'));
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place, not replaced";
}

// A save alone in a network folder (bindfs, FUSE like sshfs) of a file with a second name,
// which only an in-place rewrite keeps: one page of new text and padding, never cut; refused
// where old or new cannot be that page.
struct NetworkInPlaceCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
    bool refused;
};

void PrintTo(const NetworkInPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class NetworkInPlaceTest : public SharedFolderTest,
                           public ::testing::WithParamInterface<NetworkInPlaceCase> {};

TEST_P(NetworkInPlaceTest, WritesOnePageOrRefuses) {
    const std::string under = sources / "under";
    const std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    const Mount mount(point, "bindfs " + under + " " + point, "bindfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const NetworkInPlaceCase& c = GetParam();
    const std::string old = configText(c.oldSize, 'o');
    const std::string fresh = configText(c.newSize, 'n');
    writeBytes(under + "/server.cfg", old);
    ASSERT_EQ(::link((under + "/server.cfg").c_str(), (under + "/second.cfg").c_str()), 0);
    std::string reason;
    const int status = test::save(point + "/server.cfg", source(fresh), SaveRun{}, &reason);
    const std::string now = readBytes(under + "/second.cfg");
    if (c.refused) {
        EXPECT_EQ(status, 1) << "not refused";
        EXPECT_TRUE(reason.ends_with("Save under a new name.\n")) << reason;
        EXPECT_TRUE(now == old) << "the refused file changed";
        return;
    }
    ASSERT_EQ(status, 0) << reason;
    EXPECT_EQ(now.size(), 4096U) << "not one whole page";
    EXPECT_TRUE(holdsWhole(now, fresh)) << "not the new text and lines the server skips";
}

INSTANTIATE_TEST_SUITE_P(Sizes, NetworkInPlaceTest,
                         ::testing::Values(NetworkInPlaceCase{"Shrinking", 3000, 2000, false},
                                           NetworkInPlaceCase{"Growing", 1000, 3000, false},
                                           NetworkInPlaceCase{"WholePage", 3000, 4096, false},
                                           NetworkInPlaceCase{"TwoBytesShort", 3000, 4094, false},
                                           NetworkInPlaceCase{"OneByteShort", 3000, 4095, true},
                                           NetworkInPlaceCase{"ThreeBytesShort", 3000, 4093, true},
                                           NetworkInPlaceCase{"NewOverAPage", 3000, 4100, true},
                                           NetworkInPlaceCase{"OldOverAPage", 5000, 2000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a sticky folder of another user's (uid 3002), root without CAP_FOWNER may write user A's
// file (uid 3001) and give a new file A's ownership, but the rename over it is refused once the
// old file is closed: the save locks it anew and rewrites it in place, or, where another program
// took the lock meanwhile, leaves it as it was and says so.
struct StickyCase {
    const char* name;
    bool lockedMeanwhile;
};

void PrintTo(const StickyCase& c, std::ostream* os) {
    *os << c.name;
}

class StickyFolderTest : public SharedFolderTest,
                         public ::testing::WithParamInterface<StickyCase> {};

TEST_P(StickyFolderTest, RefusedRenameRewritesInPlaceUnderTheLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop a capability";
    if (!run("command -v setpriv")) GTEST_SKIP() << "no setpriv";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sources.path().c_str(), 0755), 0);
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), test::kUserB, test::kUserB), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string path = shared + "/server.cfg";
    const std::string old = configText(3000, 'o');
    writeBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), test::kUserA, test::kUserA), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);  // the new file's own mode: no chmod needed
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string fresh = configText(2000, 'n');
    const std::string from = source(fresh);
    SaveRun run = test::stoppedAfter("rename");
    run.prefix = {"setpriv", "--bounding-set=-fowner", "--"};
    const pid_t save = test::startSave(path, from, run, from + ".out");
    int stopped = 0;
    ASSERT_EQ(::waitpid(save, &stopped, WUNTRACED), save);
    ASSERT_TRUE(WIFSTOPPED(stopped)) << "the save made no rename";
    const UniqueFd other(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const StickyCase& c = GetParam();
    if (c.lockedMeanwhile) {
        ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    }
    ::kill(save, SIGCONT);
    const int status = test::finish(save);
    const std::string reason = readBytes(from + ".out");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced: CAP_FOWNER was not dropped";
    EXPECT_EQ(entriesOf(shared), Strings{"server.cfg"});
    if (c.lockedMeanwhile) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(reason, "Could not write the file: it is in use by another program.\n");
        EXPECT_TRUE(readBytes(path) == old) << "written under another's lock";
        return;
    }
    ASSERT_EQ(status, 0) << reason;
    EXPECT_EQ(readBytes(path), fresh);
}

INSTANTIATE_TEST_SUITE_P(Locks, StickyFolderTest,
                         ::testing::Values(StickyCase{"Free", false},
                                           StickyCase{"LockedMeanwhile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zcod
