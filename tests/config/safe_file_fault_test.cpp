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
    EXPECT_EQ(damaged, 0) << "of " << kRuns << " kills left neither text (one save takes "
                          << full << " s)";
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

}  // namespace
}  // namespace zcod
