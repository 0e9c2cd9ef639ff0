// The core's costs: the max rate, rendering the file, and the whole safe write, next to its
// parts (the bytes to the disk, fsync, rename), since fsync is what a save waits for.
// ZCOD_BENCH_DIR names the folder to write in (default: the system's temp folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/config_writer.h"
#include "config/max_rate.h"
#include "config/server_settings.h"
#include "tests/config/number_test_support.h"
#include "tests/config/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zcod::test::kCFormat;
using zcod::test::kGermanFormat;

zcod::ServerSettings defaultSettings() {
    zcod::ServerSettings settings;
    zcod::ApplyDefaults(settings);
    return settings;
}

// ZCOD_BENCH_DIR, or the system's temp folder.
zcod::test::TempDir makeBenchDir() {
    const char* base = std::getenv("ZCOD_BENCH_DIR");  // NOLINT(concurrency-mt-unsafe): one thread
    return zcod::test::TempDir(base != nullptr ? fs::path(base) : fs::temp_directory_path());
}

struct MaxRateCase {
    const char* label;
    std::string_view bandwidth;
    std::string_view clients;
    const zcod::NumberFormat* format;
};

// The defaults, then inputs that take the long roads through both readers.
constexpr int kMaxRateCaseCount = 7;
const std::array<MaxRateCase, kMaxRateCaseCount> kMaxRateCases{{
    {"defaults", "1540000", "32", &kCFormat},
    {"halfway", "1540224", "32", &kCFormat},
    {"grouped_comma_decimal", "  1.540.000,25  ", "32", &kGermanFormat},
    {"lenient_clients", "1540000", " 3 \t2\n players", &kCFormat},
    {"exponents", "1.54e6", "3.2E+1", &kCFormat},
    {"long_digits", "000000000000000000000000000000000000000000000001540000", "32", &kCFormat},
    {"fails_unit", "1540000 kbit/s", "32", &kCFormat},
}};

void bmComputeMaxRate(benchmark::State& state) {
    const MaxRateCase& c = kMaxRateCases[state.range(0)];
    state.SetLabel(c.label);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zcod::ComputeMaxRate(c.bandwidth, c.clients, *c.format));
    }
}
BENCHMARK(bmComputeMaxRate)->DenseRange(0, kMaxRateCaseCount - 1);

// What the writer pays when no format is passed: the user's locale is read on every call.
// cppcheck-suppress constParameterCallback ; Google Benchmark's signature
void bmComputeMaxRateUserLocale(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zcod::ComputeMaxRate("1540000", "32"));
}
BENCHMARK(bmComputeMaxRateUserLocale);

void bmRenderServerConfig(benchmark::State& state) {
    zcod::ServerSettings settings = defaultSettings();
    settings.AutoRate = state.range(0) != 0;
    state.SetLabel(settings.AutoRate ? "defaults, auto rate" : "defaults");
    for (auto _ : state) {
        benchmark::DoNotOptimize(zcod::renderServerConfig(settings, "", kCFormat));
    }
}
BENCHMARK(bmRenderServerConfig)->Arg(0)->Arg(1);

void bmWriteServerConfig(benchmark::State& state) {
    const zcod::test::TempDir dir = makeBenchDir();
    const std::string path = dir / "server.cfg";
    const zcod::ServerSettings settings = defaultSettings();
    for (auto _ : state) {
        std::string code;
        const zcod::WriteResult result = zcod::WriteServerConfig(path, settings, code, kCFormat);
        if (!result.ok) state.SkipWithError(result.reason.c_str());
    }
}
BENCHMARK(bmWriteServerConfig)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The steps of a safe write done by hand on the rendered text: where the time of a save goes.
enum Steps { KWriteOnly, KWriteRename, KWriteFsyncRename, KWriteFsyncRenameFolderSync };

void bmSafeWriteSteps(benchmark::State& state) {
    static constexpr std::array<const char*, 4> kLabels{"write+close", "write+close+rename",
                                                        "write+fsync+close+rename",
                                                        "write+fsync+close+rename+folder fsync"};
    const auto steps = static_cast<Steps>(state.range(0));
    state.SetLabel(kLabels[steps]);
    const zcod::test::TempDir dir = makeBenchDir();
    const std::string temp = dir / "server.cfg.tmp";
    const std::string target = dir / "server.cfg";
    const std::string text = zcod::renderServerConfig(defaultSettings(), "", kCFormat).text;
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            state.SkipWithError("write failed");
        }
        if (steps >= KWriteFsyncRename) fsync(fd);
        close(fd);
        if (steps >= KWriteRename && std::rename(temp.c_str(), target.c_str()) != 0) {
            state.SkipWithError("rename failed");
        }
        if (steps >= KWriteFsyncRenameFolderSync) {
            const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            fsync(folder);
            close(folder);
        }
    }
}
BENCHMARK(bmSafeWriteSteps)
    ->DenseRange(KWriteOnly, KWriteFsyncRenameFolderSync)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
