#!/usr/bin/env bash
# The start-up benchmark still runs through from a build: one run of each figure, on a private
# session bus under a German locale (generated when the system lacks it), the build as its own
# baseline. Checks that every figure comes out as numbers, not what they are.
#   bench/startup_bench_check.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "$1")"

out="$(RUNS=1 STARTUP_BENCH_SETTINGS=session STARTUP_BENCH_LOCALES=de_DE.UTF-8 \
    BASELINE_BUILD="$build" "$root/bench/startup_bench.sh" "$build" 2>&1)" || {
    echo "$out"
    echo "startup_bench.sh failed" >&2
    exit 1
}
echo "$out"
readonly number='[0-9]+\.[0-9]'
rows=(
    "wall clock to the window mapped"
    "wall clock to its first drawing"
    "time on a CPU to the map"
    "peak memory at the map"
    '"Enough Lets Go !" to main mapped'
    "SAVE to dialog mapped, empty folder"
    "SAVE to dialog mapped, 20000 files"
)
for row in "${rows[@]}"; do
    grep -qE "^  $row +$number+ (ms|kB) +$number+ (ms|kB) +$number+  target (met|missed)$" \
        <<<"$out" || { echo "no figures for: $row" >&2; exit 1; }
done
grep -qF "LANG=de_DE.UTF-8" <<<"$out" || { echo "not run under de_DE.UTF-8" >&2; exit 1; }
grep -qE "^  left running after one start: tool: .+; floor: .+$" <<<"$out" ||
    { echo "no leftovers line" >&2; exit 1; }
