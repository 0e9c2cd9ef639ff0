// Starts a program and reports how long it took until its first top-level window was mapped,
// and its peak resident memory at that moment:
//   map_notify_probe [--timeout SECONDS] [--cpu] [--click X,Y]... PROGRAM [ARGS...]
//   -> ms=<float> vmhwm_kb=<int> frame_ms=<float>, and with --cpu also cpu_ms=<float> minflt=<int>:
//   the time
//      the program's live threads have spent on a CPU, which tells computing from waiting,
//      and its minor page faults, which grow with the code and data it touches. frame_ms is
//      the time until the program first drew into that window (XDamage on the root): a
//      mapped window is blank until then, so that is when a user sees it.
//   --click X,Y: then, once the program has been idle for a moment as a user's reaction
//      takes, presses and releases the first mouse button at X,Y of that window (XTest) and
//      adds click_ms=<float>: from the release, when a button's click fires, to the map of
//      the program's next top-level window, click_frame_ms=<float>: to its first drawing, and
//      click_cpu_ms=<float>: the program's time on a CPU from the release to that map.
//      Each further --click does the same in the window the click before it brought up, and
//      reports as click2_ms=, click2_frame_ms=, click2_cpu_ms= and so on.
// Meant for a private Xvfb without a window manager, where a top-level window is a child of
// the root window and its MapNotify reaches whoever selected SubstructureNotify on the root.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitFailure = 1;
constexpr int kExitTimeout = 2;
constexpr int kExitChildGone = 3;
constexpr unsigned kDefaultTimeoutSeconds = 20;
constexpr int kTermGraceMs = 2000;

// Written once before the child starts and read only by the signal handlers, which have no
// other way to it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile sig_atomic_t gChild = 0;

void writeStderr(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The wait sits in XNextEvent, so a missing window or a dead child is caught by signals.
extern "C" void onAlarm(int /*unused*/) {
    writeStderr("map_notify_probe: timed out waiting for a window\n");
    if (gChild > 0) kill(static_cast<pid_t>(gChild), SIGKILL);
    _exit(kExitTimeout);
}

extern "C" void onChildExit(int /*unused*/) {
    writeStderr("map_notify_probe: the program ended before it mapped a window\n");
    _exit(kExitChildGone);
}

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::optional<long> peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    constexpr std::string_view kKey = "VmHWM:";
    while (std::getline(status, line)) {
        if (line.compare(0, kKey.size(), kKey) == 0) {
            return std::strtol(line.c_str() + kKey.size(), nullptr, 10);
        }
    }
    return std::nullopt;
}

// Sum of the on-CPU nanoseconds of every live thread, from /proc/<pid>/task/*/schedstat.
std::optional<double> readCpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return std::nullopt;
    double totalNs = 0;
    // The stream is this function's own, so readdir is safe here.
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = readdir(dir)) {  // NOLINT(concurrency-mt-unsafe)
        const std::string_view name(static_cast<const char*>(entry->d_name));
        if (name.front() == '.') continue;
        std::ifstream schedstat(tasks + "/" + std::string(name) + "/schedstat");
        double runNs = 0;
        if (schedstat >> runNs) totalNs += runNs;
    }
    closedir(dir);
    return totalNs / 1e6;
}

// Field 10 of /proc/<pid>/stat; the name in field 2 may hold blanks, so count from its ')'.
std::optional<long> readMinorFaults(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    for (int i = 3; i < 10; ++i) fields >> field;  // state to flags
    long faults = 0;
    if (!(fields >> faults)) return std::nullopt;
    return faults;
}

// The pid a window claims through _NET_WM_PID, when it carries one.
std::optional<pid_t> windowPid(Display* display, Window window) {
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", True);
    if (wmPid == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type,
                                          &format, &count, &after, &data);
    std::optional<pid_t> pid;
    if (status == Success && data != nullptr && format == 32 && count == 1) {
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));  // NOLINT: Xlib's cast
    }
    if (data != nullptr) XFree(data);
    return pid;
}

// A window is the program's own unless it names another process; the Xvfb is private to
// the run, so a window without _NET_WM_PID can only be the program's.
bool isProgramWindow(Display* display, const XMapEvent& map, Window root, pid_t child) {
    if (map.event != root || (map.override_redirect != 0)) return false;  // menus, tooltips
    const std::optional<pid_t> owner = windowPid(display, map.window);
    return !owner || *owner == child;
}

// A window can be gone by the time its property is read; that must not end the probe.
extern "C" int ignoreXError(Display* /*unused*/, XErrorEvent* /*unused*/) {
    return 0;
}

pid_t startProgram(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        (void)std::fprintf(stderr, "map_notify_probe: cannot run %s: %s\n", argv[0],
                           std::strerror(errno));  // NOLINT(concurrency-mt-unsafe): one thread
        _exit(127);
    }
    return pid;
}

struct Point {
    int x = 0;
    int y = 0;
};

void sleepMs(int milliseconds) {
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Waits for the map of a top-level window of the program other than `except`.
Window waitForProgramMap(Display* display, Window root, pid_t child, Window except) {
    XEvent event{};
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window != except &&
            isProgramWindow(display, event.xmap, root, child)) {
            return event.xmap.window;
        }
    }
}

// Waits for the first drawing that reaches `window`, a child of the root, and returns when.
double waitForDrawingIn(Display* display, Window window, int damageEventBase) {
    XWindowAttributes where{};
    XGetWindowAttributes(display, window, &where);
    XEvent event{};
    for (;;) {
        XNextEvent(display, &event);
        if (event.type != damageEventBase + XDamageNotify) continue;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Xlib's event union
        const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
        if (area.x < where.x + where.width && where.x < area.x + area.width &&
            area.y < where.y + where.height && where.y < area.y + area.height) {
            return monotonicMs();
        }
    }
}

// Presses the first button at `at` of `window` as a user does, after a user's pause, and
// holds it as long as a click takes.
void pressAt(Display* display, Window window, Window root, Point at) {
    constexpr int kReactionMs = 400;
    constexpr int kPressMs = 80;
    sleepMs(kReactionMs);
    int x = 0;
    int y = 0;
    Window ignored = None;
    XTranslateCoordinates(display, window, root, at.x, at.y, &x, &y, &ignored);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    sleepMs(kPressMs);
}

// Releases the button, which fires the click; returns when.
double releaseButton(Display* display) {
    const double release = monotonicMs();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return release;
}

struct ClickFigures {
    Window window = None;  // the window the click brought up
    double mapMs = 0;
    double frameMs = 0;
    std::optional<double> cpuMs;
};

// Clicks at `at` in `window` and waits for the program's next top-level window and its first
// drawing, timed from the release.
ClickFigures clickThrough(Display* display, Window root, pid_t child, Window window, Point at,
                          int damageEventBase) {
    pressAt(display, window, root, at);
    const std::optional<double> cpuBefore = readCpuMs(child);
    const double release = releaseButton(display);
    ClickFigures figures;
    figures.window = waitForProgramMap(display, root, child, window);
    figures.mapMs = monotonicMs() - release;
    const std::optional<double> cpuAfter = readCpuMs(child);
    if (cpuBefore && cpuAfter) figures.cpuMs = *cpuAfter - *cpuBefore;
    figures.frameMs = waitForDrawingIn(display, figures.window, damageEventBase) - release;
    return figures;
}

void installHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

bool reapWithin(pid_t pid, int milliseconds) {
    constexpr int kStepMs = 10;
    for (int waited = 0; waited <= milliseconds; waited += kStepMs) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        const timespec step{0, kStepMs * 1000000L};
        nanosleep(&step, nullptr);
    }
    return false;
}

void stopProgram(pid_t pid) {
    kill(pid, SIGTERM);
    if (reapWithin(pid, kTermGraceMs)) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Options {
    unsigned timeoutSeconds = kDefaultTimeoutSeconds;
    bool cpu = false;
    std::vector<Point> clicks;
    char** program = nullptr;
};

std::optional<Point> parsePoint(const char* text) {
    Point point;
    char comma = 0;
    std::istringstream in(text);
    if (!(in >> point.x >> comma >> point.y) || comma != ',') return std::nullopt;
    return point;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    int first = 1;
    if (argc > first + 1 && std::string_view(argv[first]) == "--timeout") {
        options.timeoutSeconds = static_cast<unsigned>(std::strtoul(argv[first + 1], nullptr, 10));
        first += 2;
    }
    if (argc > first && std::string_view(argv[first]) == "--cpu") {
        options.cpu = true;
        ++first;
    }
    while (argc > first + 1 && std::string_view(argv[first]) == "--click") {
        const std::optional<Point> click = parsePoint(argv[first + 1]);
        if (!click) return std::nullopt;
        options.clicks.push_back(*click);
        first += 2;
    }
    if (first >= argc || options.timeoutSeconds == 0) return std::nullopt;
    options.program = argv + first;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        (void)std::fprintf(
            stderr,
            "usage: map_notify_probe [--timeout SECONDS] [--cpu] [--click X,Y]... PROGRAM "
            "[ARGS...]\n");
        return kExitUsage;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        (void)std::fprintf(stderr, "map_notify_probe: cannot open the display\n");
        return kExitFailure;
    }
    XSetErrorHandler(ignoreXError);
    // The program opens its own connection; ours must not leak into it.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    int damageEventBase = 0;
    int damageErrorBase = 0;
    if (XDamageQueryExtension(display, &damageEventBase, &damageErrorBase) == 0) {
        (void)std::fprintf(stderr, "map_notify_probe: the display has no DAMAGE extension\n");
        return kExitFailure;
    }
    // Drawing into any window shows up as damage to the root it lies on.
    XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);

    installHandler(SIGCHLD, onChildExit);
    installHandler(SIGALRM, onAlarm);
    const double start = monotonicMs();
    const pid_t child = startProgram(options->program);
    if (child < 0) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread
        (void)std::fprintf(stderr, "map_notify_probe: fork failed: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    gChild = child;
    alarm(options->timeoutSeconds);

    Window first = waitForProgramMap(display, root, child, None);
    const double elapsed = monotonicMs() - start;
    const std::optional<long> peakKb = peakResidentKb(child);
    const std::optional<double> cpuMs = options->cpu ? readCpuMs(child) : std::nullopt;
    const std::optional<long> minorFaults = options->cpu ? readMinorFaults(child) : std::nullopt;
    const double frame = waitForDrawingIn(display, first, damageEventBase) - start;
    std::vector<ClickFigures> clicks;
    for (const Point& at : options->clicks) {
        clicks.push_back(clickThrough(display, root, child, first, at, damageEventBase));
        first = clicks.back().window;
    }
    alarm(0);
    installHandler(SIGCHLD, SIG_DFL);

    stopProgram(child);
    XCloseDisplay(display);
    if (!peakKb) {
        (void)std::fprintf(stderr, "map_notify_probe: no VmHWM for pid %d\n",
                           static_cast<int>(child));
        return kExitFailure;
    }
    std::printf("ms=%.3f vmhwm_kb=%ld frame_ms=%.3f", elapsed, *peakKb, frame);
    if (cpuMs) std::printf(" cpu_ms=%.3f", *cpuMs);
    if (minorFaults) std::printf(" minflt=%ld", *minorFaults);
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const std::string key = i == 0 ? "click" : "click" + std::to_string(i + 1);
        std::printf(" %s_ms=%.3f %s_frame_ms=%.3f", key.c_str(), clicks[i].mapMs, key.c_str(),
                    clicks[i].frameMs);
        if (clicks[i].cpuMs) std::printf(" %s_cpu_ms=%.3f", key.c_str(), *clicks[i].cpuMs);
    }
    std::printf("\n");
    return 0;
}
