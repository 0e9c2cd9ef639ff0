// Running a fault in a child process: a size limit, a mount or a signal's action stays there.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

namespace zcod::test {

// What a child found wrong, "" when all held; "skip: ..." when it could not set up.
inline std::string expect(bool held, const std::string& what) {
    return held ? std::string() : what + "; ";
}

// Runs body in a child and gives its report. A signal that ends the child is reported too,
// so a save that kills its program fails the test instead of passing silently.
inline std::string inChild(const std::function<std::string()>& body) {
    std::array<int, 2> fds{};
    if (::pipe(fds.data()) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(fds[0]);
        const std::string report = body();
        const ssize_t ignored = ::write(fds[1], report.data(), report.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    std::array<char, 256> buffer{};
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer.data(), buffer.size())) > 0) {
        report.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return report + "child lost";
    if (WIFSIGNALED(status)) return report + "killed by signal " + std::to_string(WTERMSIG(status));
    return report;
}

}  // namespace zcod::test
