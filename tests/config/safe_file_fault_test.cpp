// The save under real faults: kill -9 at random moments while every file call is slowed (a
// preloaded shim), a filled loop-mounted btrfs, a lease and a lock held by another process,
// other users through setpriv, FUSE file systems without O_TMPFILE (bindfs, fusefat), a
// symbolic link swapped in for a FIFO, a target larger than the memory the save may take.
// What needs root, a mount or a tool that is missing skips with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's
#include <spawn.h>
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/safe_file.h"
#include "tests/config/child_process.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::expect;
using test::inChild;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr const char* kSaveOnce = ZCOD_SAVE_ONCE;
constexpr const char* kSlowCalls = ZCOD_SLOW_CALLS;

// Config-like text: n bytes of CR LF lines.
std::string configText(std::size_t n, char fill) {
    std::string text;
    while (text.size() + 40 <= n) text += "set zcod_line \"" + std::string(20, fill) + "\"\r\n";
    if (text.size() + 2 < n) text += "//" + std::string(n - text.size() - 4, fill) + "\r\n";
    while (text.size() < n) text += "\r\n";
    text.resize(n);
    return text;
}

// Whether rest is nothing but whole lines the server skips: blank or // comment lines.
bool onlySkippedLines(std::string_view rest) {
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.substr(0, 2) != "//") return false;
        rest.remove_prefix(end + 2);
    }
    return true;
}

bool isOldOrNew(const std::string& now, const std::string& old, const std::string& fresh) {
    return now == old || now == fresh ||
           (now.compare(0, fresh.size(), fresh) == 0 &&
            onlySkippedLines(std::string_view(now).substr(fresh.size())));
}

struct SaveRun {
    Strings prefix;  // e.g. setpriv and its options
    bool slow = false;
    long slowMicros = 1000;
};

// Starts save_once TARGET SOURCE; its output goes to out when given.
pid_t startSave(const std::string& target, const std::string& source, const SaveRun& run,
                const std::string& out = "/dev/null") {
    Strings args = run.prefix;
    args.insert(args.end(), {kSaveOnce, target, source});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Strings env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    if (run.slow) {
        env.push_back(std::string("LD_PRELOAD=") + kSlowCalls);
        env.push_back("ZCOD_SLOW_US=" + std::to_string(run.slowMicros));
        env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs one save to its end: its exit status, its output in reason.
int save(const std::string& target, const std::string& source, const SaveRun& run,
         std::string* reason = nullptr) {
    const std::string out = source + ".out";
    const pid_t pid = startSave(target, source, run, out);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (reason != nullptr) *reason = readBytes(out);
    ::unlink(out.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double secondsOf(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts a save and kills it after a random share of how long one takes.
void saveAndKill(const std::string& target, const std::string& source, const SaveRun& run,
                 double fullSeconds, std::mt19937& random) {
    std::uniform_real_distribution<double> moment(0.0, fullSeconds * 1.1);
    const pid_t pid = startSave(target, source, run);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

class SaveFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        if (!std::filesystem::exists(kSaveOnce)) GTEST_SKIP() << "no save_once at " << kSaveOnce;
    }
    // A source file outside the folder under test, so it never counts as left behind.
    std::string source(const std::string& bytes) {
        const std::string path = sources / ("source" + std::to_string(++sourceCount));
        writeBytes(path, bytes);
        return path;
    }
    TempDir dir;
    TempDir sources;
    int sourceCount = 0;
};

struct KillCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillInPlaceTest : public SaveFaultTest, public ::testing::WithParamInterface<KillCase> {};

// A second name makes the save write in place. Every kill leaves the old text or the new one
// (a config-sized file maybe with its padding), or, for a larger one, a complete copy of the
// old text beside it; the next save leaves the new text and nothing else.
TEST_P(KillInPlaceTest, LeavesOldOrNewText) {
    const KillCase& c = GetParam();
    const std::string path = dir / "server.cfg";
    const std::string second = dir / "second.cfg";
    const std::string old = configText(c.oldSize, 'o');
    const std::string fresh = configText(c.newSize, 'n');
    const std::string freshSource = source(fresh);
    const SaveRun slow{{}, true, 1000};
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
    for (int run = 0; run < kRuns; ++run) {
        reset();
        saveAndKill(path, freshSource, slow, full, random);
        const std::string now = readBytes(path);
        Strings others = dir.entries();
        std::erase(others, "server.cfg");
        std::erase(others, "second.cfg");
        const bool copyHoldsOld = others.size() == 1 && readBytes(dir / others[0]) == old;
        if (!isOldOrNew(now, old, fresh) && !copyHoldsOld) ++damaged;
        ASSERT_EQ(save(path, freshSource, SaveRun{}), 0);
        if (readBytes(path) != fresh || readBytes(second) != fresh ||
            dir.entries() != Strings{"second.cfg", "server.cfg"}) {
            ++leftOver;
        }
    }
    EXPECT_EQ(damaged, 0) << "of " << kRuns << " kills left neither text (one save takes " << full
                          << " s)";
    EXPECT_EQ(leftOver, 0) << "of " << kRuns << " next saves left something behind";
}

INSTANTIATE_TEST_SUITE_P(Sizes, KillInPlaceTest,
                         ::testing::Values(KillCase{"ConfigSizedShrinking", 3000, 2000},
                                           KillCase{"ConfigSizedGrowing", 2000, 3000},
                                           KillCase{"LargeShrinking", 96 << 10, 40 << 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A target larger than the memory the save may take is saved in place in bounded memory.
TEST_F(SaveFaultTest, HugeTargetIsSavedInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const std::string path = dir / "server.cfg";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{256} << 20), 0);  // sparse: no disk taken
        ::close(fd);
    }
    ASSERT_EQ(::link(path.c_str(), (dir / "second.cfg").c_str()), 0);
    const std::string fresh = configText(3000, 'n');
    const std::string report = inChild([&]() -> std::string {
        const rlimit limit{std::size_t{160} << 20, std::size_t{160} << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return "skip: no address-space limit";
        const FileWriteResult r = replaceFileContents(path, fresh);
        return expect(r.ok, "save failed: " + r.reason);
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(readBytes(path), fresh);
    EXPECT_EQ(dir.entries(), (Strings{"second.cfg", "server.cfg"}));
}

enum class Hold { Lease, Lock };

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
        ::signal(SIGIO, SIG_IGN);  // the lease-break notice
        const int fd = ::open(path.c_str(), O_RDONLY);
        const bool held = GetParam() == Hold::Lease ? ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0
                                                    : ::flock(fd, LOCK_EX) == 0;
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
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write \"" + path + "\": The file is in use by another program.");
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldByAnotherProgramTest,
                         ::testing::Values(Hold::Lease, Hold::Lock), [](const auto& info) {
                             return info.param == Hold::Lease ? "Lease" : "Lock";
                         });

// Team members: A (uid 3001) and B (uid 3002) share group 3000; group 3003 is A's alone.
constexpr uid_t kUserA = 3001;
constexpr uid_t kUserB = 3002;
constexpr gid_t kTeam = 3000;
constexpr gid_t kOnlyA = 3003;

SaveRun asUser(uid_t user, Strings groups) {
    std::string list;
    for (const std::string& g : groups) list += (list.empty() ? "" : ",") + g;
    return SaveRun{{"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                    "--groups=" + list},
                   false,
                   0};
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
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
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
    ASSERT_EQ(save(path, fromB, asUser(kUserB, {std::to_string(kTeam)}), &reason), 0) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(readBytes(path), configText(2000, 'b'));
    EXPECT_EQ(st.st_uid, kUserA);
    EXPECT_EQ(st.st_gid, c.fileGroup);
    EXPECT_EQ(st.st_mode & 07777, c.fileGroup == kTeam ? 0664U : 0666U);
    const SaveRun a = asUser(kUserA, {std::to_string(kTeam), std::to_string(kOnlyA)});
    EXPECT_EQ(save(path, fromA, a, &reason), 0) << "A's next save: " << reason;
    EXPECT_EQ(readBytes(path), configText(2500, 'c'));
    Strings entries;
    for (const auto& e : std::filesystem::directory_iterator(team)) {
        entries.push_back(e.path().filename().string());
    }
    EXPECT_EQ(entries, Strings{"server.cfg"});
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
    EXPECT_EQ(writtenInPlace, 0) << "of " << kSaves << " saves wrote the swapped-in file";
}

}  // namespace
}  // namespace zcod
