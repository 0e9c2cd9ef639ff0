// The save against the faults users meet, made for real: two machines saving one file in a
// network folder (two sshfs mounts of one folder served by an sshd of the test's own on a
// loopback port), another user spying on a folder without O_TMPFILE (bindfs) with inotify, a
// team folder holding other members' files, and kill -9 after each call of a save in turn and
// at random moments, on each way a save writes. What needs root, a mount or a tool that is
// missing skips with the reason.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/file_descriptor.h"
#include "tests/config/child_process.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::configText;
using test::count;
using test::entriesOf;
using test::Left;
using test::Mount;
using test::readBytes;
using test::run;
using test::SaveRun;
using test::Strings;
using test::whatIsLeft;
using test::writeBytes;
using Clock = std::chrono::steady_clock;

constexpr const char* kSpy = ZCOD_INOTIFY_SPY;
constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr gid_t kNoGroup = 65534;

// Waits for held() a generous while, since the machine may be loaded; its last answer.
bool waitFor(const std::function<bool()>& held) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!held()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool exited(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

class RealFaultTest : public test::SaveFixture {};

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
            const pid_t pid = test::startProgram(
                {kSshd, "-D", "-e", "-f", home_ + "/sshd_config"},
                test::runAs(test::asUser(test::kNobody, kNoGroup, {})), home_ + "/sshd.log");
            if (pid < 0) break;
            bool gone = false;
            waitFor([&] {
                gone = exited(pid);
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
// The file always holds one of the round's two whole texts, from a save that said saved. A
// save may fail meanwhile (FUSE hides the open old file under another name for a moment): that
// is counted, and the file is still whole.
TEST_F(RealFaultTest, TwoMachinesReplacingByRenameLeaveOneWholeText) {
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
    ASSERT_EQ(::chown(real.c_str(), test::kNobody, kNoGroup), 0);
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
    if (tally.failed > 0) {
        std::cout << tally.failed << " saves failed, saying " << *tally.reasons.begin() << "\n";
    }
    EXPECT_EQ(tally.keptInode, 0) << "rounds did not replace the file: not the rename path";
    // FUSE's hidden names go once the mount releases the files, a moment after the close.
    waitFor([&] { return entriesOf(served).size() == 1; });
    EXPECT_EQ(entriesOf(served), Strings{"server.cfg"});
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

// Another user (uid 3002) watches the folder with inotify and opens every new entry at once,
// on bindfs, where the save has no O_TMPFILE and its new file has a name from the start. The
// file is its owner's alone (0600): in 100 saves the spy reads no byte of the password. A
// readable file made beside them shows the spy sees and reads what it may.
TEST_F(RealFaultTest, SpyOfAnotherUserReadsNoPassword) {
    const std::string under = sources / "under";
    const std::string point = dir / "m";
    ASSERT_EQ(::mkdir(under.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const Mount mount(point, "bindfs " + under + " " + point, "bindfs");
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    if (!run("command -v setpriv")) GTEST_SKIP() << "no setpriv";
    const std::string path = point + "/server.cfg";
    writeBytes(path, configText(2000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::string marker = "zcod-marker-";
    const std::string report = sources / "spy.out";
    const pid_t spy = test::startProgram({kSpy, point, marker},
                                         test::runAs(test::asUser(3002, 3002, {})), report);
    ASSERT_GT(spy, 0);
    const bool ready = waitFor([&] { return readBytes(report).starts_with("ready\n"); });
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

// Team members: A (uid 3001) and B (uid 3002) share group 3000.
constexpr uid_t kUserA = 3001;
constexpr uid_t kUserB = 3002;
constexpr gid_t kTeam = 3000;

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
TEST_F(RealFaultTest, TeamFolderSaveLeavesOtherMembersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the team's members";
    if (!run("command -v setpriv")) GTEST_SKIP() << "no setpriv";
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
    const SaveRun asA = test::runAs(test::asUser(kUserA, kUserA, {kTeam}));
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

class KilledSaveTest : public RealFaultTest, public ::testing::WithParamInterface<WayCase> {
protected:
    void SetUp() override {
        RealFaultTest::SetUp();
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

// kill -9 at random moments of saves whose every call is slowed.
TEST_P(KilledSaveTest, AtRandomMomentsLeavesOldOrNewText) {
    reset();
    const SaveRun slow = test::slowed(1000);
    const double full = test::secondsOf([&] { test::save(path, freshSource, slow); });
    std::mt19937 random(std::random_device{}());
    constexpr int kKills = 40;
    std::map<Left, int> left;
    for (int i = 0; i < kKills; ++i) {
        reset();
        test::saveAndKill(path, freshSource, slow, full, random);
        ++left[whatIsLeft(path, old, fresh)];
    }
    for (const Left what : {Left::Mixed, Left::Gone}) {
        count(std::string("kills that left the file ") + test::nameOf(what), left[what], kKills);
    }
    EXPECT_EQ(left[Left::Mixed] + left[Left::Gone], 0)
        << "of " << kKills << ": " << tallyText(left) << "one save takes " << full << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KilledSaveTest,
    ::testing::Values(WayCase{"Replace", 3000, 2000, false, false},
                      WayCase{"OnePageInPlaceShrinking", 3000, 2000, true, false},
                      WayCase{"OnePageInPlaceGrowing", 2000, 3000, true, false},
                      WayCase{"LargerInPlaceRefused", 96 << 10, 40 << 10, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zcod
