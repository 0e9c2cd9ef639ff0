// The one harness of the save's tests, one file per guarantee: old or new text after any
// fault, nothing of another's touched or exposed, metadata kept or refused, network and shared
// folders, refusals and their reasons. The one-save program run as another user (setpriv, the
// one way the tests act as another), slowed, stepped call by call or logged by the preloaded
// shim, and killed; mounts that are checked to be there; the config-like texts saved and what
// a file holds after a kill. bench/save_faults.sh sums the tests' counts.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's
#include <spawn.h>
#include <sys/ioctl.h>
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
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/config/temp_dir.h"

namespace zcod::test {

using Strings = std::vector<std::string>;

inline constexpr const char* kSaveOnce = ZCOD_SAVE_ONCE;
inline constexpr const char* kSlowCalls = ZCOD_SLOW_CALLS;
inline constexpr const char* kSpy = ZCOD_INOTIFY_SPY;
inline constexpr const char* kFailingFs = ZCOD_FAILING_FS;  // "" when not built

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;
// Team members: A (uid 3001) and B (uid 3002) share group 3000; group 3003 is A's alone.
inline constexpr uid_t kUserA = 3001;
inline constexpr uid_t kUserB = 3002;
inline constexpr gid_t kTeam = 3000;
inline constexpr gid_t kOnlyA = 3003;

// Config-like text: n bytes of whole CR LF lines (n of 4 or more).
inline std::string configText(std::size_t n, char fill) {
    const std::string line = "set zcod_line \"" + std::string(20, fill) + "\"\r\n";
    std::string text;
    while (n - text.size() >= line.size() + 4 || n - text.size() == line.size()) text += line;
    const std::size_t rest = n - text.size();
    if (rest >= 4) text += "//" + std::string(rest - 4, fill) + "\r\n";
    if (rest == 2) text += "\r\n";
    return text;
}

// Whether rest is nothing but whole lines the server skips: blank or // comment lines.
inline bool onlySkippedLines(std::string_view rest) {
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.substr(0, 2) != "//") return false;
        rest.remove_prefix(end + 2);
    }
    return true;
}

// What a file holds after a save that may have been cut short.
enum class Left { Old, New, Padded, Gone, Mixed };

inline const char* nameOf(Left left) {
    constexpr std::array<const char*, 5> kNames{"old", "new", "new and padding", "gone", "mixed"};
    return kNames.at(static_cast<std::size_t>(left));
}

inline Left leftIn(const std::string& now, const std::string& old, const std::string& fresh) {
    if (now == old) return Left::Old;
    if (now == fresh) return Left::New;
    if (now.compare(0, fresh.size(), fresh) == 0 &&
        onlySkippedLines(std::string_view(now).substr(fresh.size()))) {
        return Left::Padded;
    }
    return Left::Mixed;
}

inline Left whatIsLeft(const std::string& path, const std::string& old, const std::string& fresh) {
    return std::filesystem::exists(path) ? leftIn(readBytes(path), old, fresh) : Left::Gone;
}

inline bool isOldOrNew(const std::string& now, const std::string& old, const std::string& fresh) {
    const Left left = leftIn(now, old, fresh);
    return left == Left::Old || left == Left::New || left == Left::Padded;
}

inline bool run(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;  // NOLINT(cert-env33-c)
}

// What command prints on its standard output.
inline std::string outputOf(const std::string& command) {
    std::string out;
    // NOLINTNEXTLINE(cert-env33-c): the test's own command line
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        out.append(buffer.data(), n);
    }
    return out;
}

// A folder's names, sorted.
inline Strings entriesOf(const std::string& folder) {
    Strings names;
    std::transform(std::filesystem::directory_iterator(folder),
                   std::filesystem::directory_iterator(), std::back_inserter(names),
                   [](const auto& e) { return e.path().filename().string(); });
    std::sort(names.begin(), names.end());
    return names;
}

// How one save runs. With the shim (slowed, or when a stop, a log or short writes are asked
// for) every call that changes a file waits slowMicros first; stopAfter stops the program after
// that call (a number, or a call's name), stopBefore before it ("flock", or "open:NAME");
// callLog names the file the shim logs the calls to; shortWrites cuts every write to that many
// bytes.
struct SaveRun {
    Strings prefix;  // e.g. setpriv and its options
    bool slow = false;
    long slowMicros = 1000;
    std::string stopAfter;
    std::string callLog;
    std::string stopBefore;
    long shortWrites = 0;
};

inline SaveRun runAs(Strings prefix) {
    SaveRun asked;
    asked.prefix = std::move(prefix);
    return asked;
}

inline SaveRun slowed(long micros) {
    SaveRun asked;
    asked.slow = true;
    asked.slowMicros = micros;
    return asked;
}

// Stopped after the call given; nothing slowed.
inline SaveRun stoppedAfter(const std::string& call) {
    SaveRun asked = slowed(0);
    asked.stopAfter = call;
    return asked;
}

// Stopped before the call given; nothing slowed.
inline SaveRun stoppedBefore(const std::string& call) {
    SaveRun asked = slowed(0);
    asked.stopBefore = call;
    return asked;
}

// Every write cut to bytes at most; nothing slowed.
inline SaveRun withShortWrites(long bytes) {
    SaveRun asked = slowed(0);
    asked.shortWrites = bytes;
    return asked;
}

// setpriv's options that run the save as user, with the supplementary groups given.
inline Strings asUser(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
    std::string list;
    // Appended, not "," + std::to_string(g): at -O3 GCC 12 takes that for an overlapping copy.
    for (const gid_t g : groups) {
        if (!list.empty()) list += ',';
        list += std::to_string(g);
    }
    return {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(group),
            list.empty() ? std::string("--clear-groups") : "--groups=" + list};
}

// A save run as user (setpriv), in the group and supplementary groups given.
inline SaveRun savedAs(uid_t user, gid_t group, const std::vector<gid_t>& groups = {}) {
    return runAs(asUser(user, group, groups));
}

// Why other users cannot be had here, "" when they can.
inline std::string whyNoOtherUsers() {
    if (::geteuid() != 0) return "needs root to act as other users";
    if (!run("command -v setpriv")) return "no setpriv";
    return "";
}

// What exec takes: the strings' own bytes, ended by a null pointer.
inline std::vector<char*> pointersTo(Strings& strings) {
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), pointers.begin(),
                   [](std::string& s) { return s.data(); });
    return pointers;
}

// Starts program args with the shim as run asks; its output and errors go to out.
inline pid_t startProgram(Strings args, const SaveRun& run, const std::string& out = "/dev/null") {
    args.insert(args.begin(), run.prefix.begin(), run.prefix.end());
    Strings env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    if (run.slow) {
        env.push_back(std::string("LD_PRELOAD=") + kSlowCalls);
        env.push_back("ZCOD_SLOW_US=" + std::to_string(run.slowMicros));
        env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
        if (!run.stopAfter.empty()) env.push_back("ZCOD_STOP_AFTER=" + run.stopAfter);
        if (!run.callLog.empty()) env.push_back("ZCOD_CALL_LOG=" + run.callLog);
        if (!run.stopBefore.empty()) env.push_back("ZCOD_STOP_BEFORE=" + run.stopBefore);
        if (run.shortWrites > 0) {
            env.push_back("ZCOD_SHORT_WRITES=" + std::to_string(run.shortWrites));
        }
    }
    const std::vector<char*> argv = pointersTo(args);
    const std::vector<char*> envp = pointersTo(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts save_once TARGET SOURCE.
inline pid_t startSave(const std::string& target, const std::string& source, const SaveRun& run,
                       const std::string& out = "/dev/null") {
    return startProgram({kSaveOnce, target, source}, run, out);
}

// Waits for a program's end: its exit status, or 128 and the signal that ended it.
inline int finish(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs one save to its end: its exit status, its output in reason.
inline int save(const std::string& target, const std::string& source, const SaveRun& run,
                std::string* reason = nullptr) {
    const std::string out = source + ".out";
    const int status = finish(startSave(target, source, run, out));
    if (reason != nullptr) *reason = readBytes(out);
    ::unlink(out.c_str());
    return status;
}

// Runs a save stopped after the call run.stopAfter names and kills it there (kill -9): true
// when it stopped there, false when it ended first (the save has fewer calls).
inline bool saveKilledAfter(const std::string& target, const std::string& source,
                            const SaveRun& run) {
    const pid_t pid = startSave(target, source, run);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return false;
    if (!WIFSTOPPED(status)) return false;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return true;
}

// Runs a save that run stops (stopBefore or stopAfter), does meanwhile there, lets it go on
// and waits for its end: its exit status, its output in reason; -2 when it ended unstopped.
inline int saveSteppedBy(const std::string& target, const std::string& source, const SaveRun& run,
                         const std::function<void()>& meanwhile, std::string* reason = nullptr) {
    const std::string out = source + ".out";
    const pid_t pid = startSave(target, source, run, out);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return -1;
    const bool stopped = WIFSTOPPED(status);
    if (stopped) {
        meanwhile();
        ::kill(pid, SIGCONT);
    }
    const int exit = stopped ? finish(pid) : -2;
    if (reason != nullptr) *reason = readBytes(out);
    ::unlink(out.c_str());
    return exit;
}

inline double secondsOf(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts a save and kills it (kill -9) after a random share of how long one takes.
inline void saveAndKill(const std::string& target, const std::string& source, const SaveRun& run,
                        double fullSeconds, std::mt19937& random) {
    std::uniform_real_distribution<double> moment(0.0, fullSeconds * 1.1);
    const pid_t pid = startSave(target, source, run);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Waits for held() a generous while, since the machine may be loaded; its last answer.
inline bool waitFor(const std::function<bool()>& held) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!held()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool exited(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

inline ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file's inode flags (chattr), -1 when they cannot be read.
inline int flagsOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) ::close(fd);
    return flags;
}

inline bool setFlags(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return set;
}

// Skips when a child (inChild) could not set its fault up, else fails on what it found wrong;
// the caller returns when IsSkipped().
inline void checkChild(const std::string& report) {
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

// One count line; bench/save_faults.sh sums them over repeated runs of the test.
inline void count(const std::string& what, int hits, int outOf) {
    std::cout << "count: " << ::testing::UnitTest::GetInstance()->current_test_info()->name()
              << ": " << what << " " << hits << "/" << outOf << "\n";
}

// A file system mounted on a folder of the test for its lifetime, checked with findmnt (a
// FUSE helper may exit 0 without mounting); mounted() false with the reason in why when it
// cannot be had here.
class Mount {
public:
    Mount(const std::string& point, const std::string& command, const char* tool) : point_(point) {
        if (::geteuid() != 0) {
            why_ = "mounting needs root";
        } else if (!run(std::string("command -v ") + tool)) {
            why_ = std::string("no ") + tool;
        } else if (!command.starts_with("mount") && !std::filesystem::exists("/dev/fuse")) {
            why_ = "no /dev/fuse";
        } else if (::mkdir(point.c_str(), 0755) != 0 && errno != EEXIST) {
            why_ = "no mount point " + point;
        } else {
            run(command);
            mounted_ = run("findmnt --mountpoint " + point);
            if (!mounted_) why_ = "nothing mounted by: " + command;
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() {
        if (mounted_) run("umount -l " + point_);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string point_;
    std::string why_;
    bool mounted_ = false;
};

// A folder under test and the source files the saves copy from, kept outside it so that they
// never count as left behind; readable by the other users some saves run as.
class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok() && sources.ok());
        if (!std::filesystem::exists(kSaveOnce)) GTEST_SKIP() << "no save_once at " << kSaveOnce;
        ASSERT_EQ(::chmod(sources.path().c_str(), 0755), 0);
    }
    std::string source(const std::string& bytes) {
        std::string path = sources / ("source" + std::to_string(++sourceCount));
        writeBytes(path, bytes);
        ::chmod(path.c_str(), 0644);
        return path;
    }
    // A team's folder inside dir: setgid, writable by the group, reachable by every member.
    void makeTeamFolder(const std::string& team, gid_t group) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(team.c_str(), 0755), 0);
        ASSERT_EQ(::chown(team.c_str(), 0, group), 0);
        ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    }
    TempDir dir;
    TempDir sources;
    int sourceCount = 0;
};

}  // namespace zcod::test
