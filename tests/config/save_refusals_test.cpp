// Refusals and their reasons: what the save will not do, said in words the window can show
// (in English under any locale), with every name left as it was; a device or FIFO that fails,
// a size limit and a reader that leaves come back as the write's error and end no program;
// another program's lock or lease is reported at once; a file that can only be rewritten in
// place and is larger than a page is refused before any byte changes, in bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill and sigset_t are POSIX's
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "config/file_descriptor.h"
#include "config/file_replacement.h"
#include "tests/config/child_process.h"
#include "tests/config/save_harness.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::checkChild;
using test::configText;
using test::expect;
using test::inChild;
using test::readBytes;
using test::secondsOf;
using test::Strings;
using test::writeBytes;

const std::string kNew = "new contents\r\n";
constexpr const char* kTooLargeReason =
    "it has other names or another owner, or cannot otherwise be replaced by a new file, and is "
    "too large to rewrite safely in place; it was left as it was. Save under a new name";
const std::string kTooLarge = std::string("Could not write the file: ") + kTooLargeReason + ".";

class RefusalTest : public test::SaveFixture {};

// What a folder holds, name by name: the bytes and mode of each.
std::map<std::string, std::string> stateOf(const test::TempDir& dir) {
    std::map<std::string, std::string> state;
    for (const std::string& name : dir.entries()) {
        const std::string path = dir / name;
        const bool file = std::filesystem::is_regular_file(path);
        state[name] = std::to_string(test::modeOf(path)) + ":" + (file ? readBytes(path) : "");
    }
    return state;
}

struct RefusalCase {
    const char* name;
    // Makes what the save meets in the folder; the path it saves to.
    std::string (*make)(const test::TempDir& dir);
    const char* reason;  // after "Could not write the file: "
    bool opened;         // the target was opened before the save failed
    const char* bytes = "new contents\r\n";
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTest : public RefusalTest, public ::testing::WithParamInterface<RefusalCase> {};

// The window names the file; the reason says only what went wrong, and names nothing.
TEST_P(RefusedTest, SaysWhyAndChangesNothing) {
    const RefusalCase& c = GetParam();
    const std::string path = c.make(dir);
    if (path.empty()) GTEST_SKIP() << "cannot be had here";
    const auto before = stateOf(dir);
    const FileWriteResult r = replaceFileContents(path, c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.opened, c.opened);
    EXPECT_EQ(r.reason, std::string("Could not write the file: ") + c.reason + ".");
    EXPECT_EQ(stateOf(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedTest,
    ::testing::Values(
        RefusalCase{"MissingFolder",
                    [](const test::TempDir& d) { return d / "no such folder/server.cfg"; },
                    "No such file or directory", false},
        // Root passes access(), so the mode bits alone must make the file read-only.
        RefusalCase{"ReadOnlyFile",
                    [](const test::TempDir& d) {
                        writeBytes(d / "locked.cfg", "old");
                        ::chmod((d / "locked.cfg").c_str(), 0444);
                        return d / "locked.cfg";
                    },
                    "Permission denied", false},
        RefusalCase{"Directory", [](const test::TempDir& d) { return d.path(); }, "Is a directory",
                    false},
        // A name that ends in a slash names a folder, as an open would take it.
        RefusalCase{"NameEndingInASlash", [](const test::TempDir& d) { return d / "new.cfg/"; },
                    "Is a directory", false},
        // Padding after a part line would join it: a shorter text that does not end its last
        // line cannot be written in place.
        RefusalCase{"PartLineShorterInPlace",
                    [](const test::TempDir& d) {
                        writeBytes(d / "server.cfg", configText(3000, 'o'));
                        ::link((d / "server.cfg").c_str(), (d / "second.cfg").c_str());
                        return d / "server.cfg";
                    },
                    kTooLargeReason, true, "set sv_hostname \"part line\""},
        // Nobody reads the FIFO: the save fails instead of waiting for ever.
        RefusalCase{"FifoWithoutReader",
                    [](const test::TempDir& d) {
                        ::mkfifo((d / "pipe.cfg").c_str(), 0644);
                        return d / "pipe.cfg";
                    },
                    "No such device or address", false},
        RefusalCase{"DeviceThatIsFull",
                    [](const test::TempDir&) {
                        return std::string(std::filesystem::exists("/dev/full") ? "/dev/full" : "");
                    },
                    "No space left on device", true}),
    [](const auto& info) { return std::string(info.param.name); });

class NotRefusedTest : public RefusalTest, public ::testing::WithParamInterface<mode_t> {};

// Root passes access(), so the save reads the mode bits: a file any class may write is
// writable, whichever class it is.
TEST_P(NotRefusedTest, FileWritableByAnyClassIsSaved) {
    if (constexpr mode_t kReadWrite = S_IRUSR | S_IWUSR;
        ::geteuid() != 0 && (GetParam() & kReadWrite) != kReadWrite) {
        GTEST_SKIP() << "needs root: the owner's bits deny reading or writing the file";
    }
    const std::string path = dir / "server.cfg";
    writeBytes(path, configText(3000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);
    const FileWriteResult r = replaceFileContents(path, kNew);
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(readBytes(path), kNew);
    EXPECT_EQ(test::modeOf(path), GetParam());
}

std::string modeName(const ::testing::TestParamInfo<mode_t>& info) {
    std::array<char, 16> name{};
    static_cast<void>(std::snprintf(name.data(), name.size(), "Mode%04o", info.param));
    return name.data();
}

INSTANTIATE_TEST_SUITE_P(Modes, NotRefusedTest, ::testing::Values(0644, 0464, 0446, 0244),
                         modeName);

// The system's reason stands inside the tool's English sentence, so it is English too, also
// under a German locale (generated with localedef) whose C library messages are German.
TEST_F(RefusalTest, ReasonIsInEnglishUnderAnotherLanguage) {
    const std::string path = dir / "no such folder/server.cfg";
    checkChild(inChild([&]() -> std::string {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return "skip: no de_DE.UTF-8 locale";
        if (std::string(std::strerror(ENOENT)) == "No such file or directory") {  // NOLINT
            return "skip: no German messages of the C library (libc-l10n)";
        }
        const FileWriteResult r = replaceFileContents(path, kNew);
        return expect(r.reason == "Could not write the file: No such file or directory.",
                      "reason: " + r.reason);
    }));
}

std::string heldSignalsLeak() {
    sigset_t pending;
    sigset_t blocked;
    sigemptyset(&pending);
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return expect(sigismember(&pending, SIGPIPE) == 0 && sigismember(&pending, SIGXFSZ) == 0,
                  "a signal is left pending") +
           expect(sigismember(&blocked, SIGPIPE) == 0 && sigismember(&blocked, SIGXFSZ) == 0,
                  "a signal is left blocked");
}

// With the default actions, a FIFO whose reader left and a size limit fail the write instead
// of ending the program; the thread's signal mask is left as it was.
TEST_F(RefusalTest, FifoWhoseReaderLeftFailsWithoutEndingTheProgram) {
    const std::string path = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    checkChild(inChild([&]() -> std::string {
        if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR) return "no default action";
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        FileReplacement file(path);
        ::close(reader);
        const std::string opened = expect(file.opened(), "not opened: " + file.reason());
        const FileWriteResult r = std::move(file).commit(kNew);
        return opened +
               expect(r.reason == "Could not write the file: Broken pipe.", "reason: " + r.reason) +
               heldSignalsLeak();
    }));
}

TEST_F(RefusalTest, SizeLimitFailsWithoutEndingTheProgram) {
    const std::string path = dir / "server.cfg";
    checkChild(inChild([&]() -> std::string {
        const rlimit limit{4096, 4096};
        if (::signal(SIGXFSZ, SIG_DFL) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "no limit";
        }
        const FileWriteResult r = replaceFileContents(path, std::string(65536, 'n'));
        return expect(r.reason == "Could not write the file: File too large.",
                      "reason: " + r.reason) +
               heldSignalsLeak();
    }));
    if (IsSkipped()) return;
    EXPECT_EQ(dir.entries(), Strings{});
}

enum class Hold { Lease, Lock, LeaseLetGo };

// The holder of a lease that lets go when told, as a well-behaved file server does.
void letGo(int /*signal*/) {
    for (int fd = 3; fd < 64; ++fd) ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

class HeldByAnotherProgramTest : public RefusalTest, public ::testing::WithParamInterface<Hold> {};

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

// A target with two names larger than the memory the save may take is refused unread, in
// bounded memory, and left as it was.
TEST_F(RefusalTest, HugeTargetThatCannotBeReplacedIsRefusedInBoundedMemory) {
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
            return expect(!r.ok && r.reason == kTooLarge, "not refused: " + r.reason);
        } catch (const std::exception& e) {
            return std::string("the save threw ") + e.what();
        }
    });
    checkChild(report);
    if (IsSkipped()) return;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kHuge);
    EXPECT_EQ(st.st_blocks, 0) << "bytes were written";
    EXPECT_EQ(dir.entries(), (Strings{"second.cfg", "server.cfg"}));
}

// A large writable file in a folder that takes no new file cannot be replaced: it is refused
// with the reason, before any byte changes, and nothing is left in the folder.
TEST_F(RefusalTest, LargeFileInAFolderThatTakesNoNewFileIsRefused) {
    if (const std::string why = test::whyNoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    const std::string folder = dir / "locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = folder + "/server.cfg";
    const std::string old = configText(96 << 10, 'o');
    writeBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNoGroup), 0);
    std::string reason;
    EXPECT_EQ(test::save(path, source(configText(40 << 10, 'n')),
                         test::savedAs(test::kNobody, test::kNoGroup), &reason),
              1);
    EXPECT_EQ(reason, kTooLarge + "\n");
    EXPECT_TRUE(readBytes(path) == old) << "the refused file changed";
    EXPECT_EQ(test::entriesOf(folder), Strings{"server.cfg"});
}

}  // namespace
}  // namespace zcod
