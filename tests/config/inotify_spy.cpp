// Another user watching a folder, as a hostile member of it would: opens every entry the moment
// inotify tells of it and keeps it open. Prints "ready" once it watches; at SIGTERM it reads
// each file it got from the start and prints every line holding MARKER, then how many it
// opened. The fault tests run it through setpriv beside the saves.
//   inotify_spy FOLDER MARKER
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigset_t is POSIX's
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Opens the entries named in one read of events; their descriptors join opened.
void openNamed(int folder, const char* events, ssize_t length, std::vector<int>& opened) {
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);  // NOLINT
        if (event->len > 0) {
            const int fd = ::openat(folder, static_cast<const char*>(event->name),
                                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) opened.push_back(fd);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
}

std::string contentsOf(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    off_t at = 0;
    ssize_t n = 0;
    while ((n = ::pread(fd, buffer.data(), buffer.size(), at)) > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        static_cast<void>(std::fputs("usage: inotify_spy FOLDER MARKER\n", stderr));
        return 2;
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const int stop = ::signalfd(-1, &term, SFD_CLOEXEC);
    const int folder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (stop < 0 || folder < 0 || watch < 0 ||
        ::inotify_add_watch(watch, argv[1], IN_CREATE | IN_MOVED_TO) < 0) {
        std::perror("inotify_spy");
        return 1;
    }
    std::puts("ready");
    static_cast<void>(std::fflush(stdout));
    std::vector<int> opened;
    alignas(inotify_event) std::array<char, 65536> events{};
    std::array<pollfd, 2> waits{pollfd{watch, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
    // Events already queued when the stop comes are still taken.
    bool stopped = false;
    while (!stopped && ::poll(waits.data(), waits.size(), -1) >= 0) {
        stopped = (waits[1].revents & POLLIN) != 0;
        ssize_t n = 0;
        while ((n = ::read(watch, events.data(), events.size())) > 0) {
            openNamed(folder, events.data(), n, opened);
        }
    }
    std::set<std::string> seen;
    for (const int fd : opened) {
        std::istringstream lines(contentsOf(fd));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(argv[2]) != std::string::npos) seen.insert(line);
        }
    }
    for (const std::string& line : seen) std::printf("read: %s\n", line.c_str());
    std::printf("opened: %zu\n", opened.size());
    return 0;
}
