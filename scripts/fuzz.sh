#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its
# seed corpus (the committed corpus never grows). Fails on any crash, leak or timeout.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-25}"
build=build/fuzz
targets=(max_rate_fuzz config_writer_fuzz)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZCOD_FUZZ=ON -DZCOD_BUILD_UI=OFF -DZCOD_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each target runs its full time on a core of its own where there are cores enough.
fuzz() {  # TARGET
    local target="$1" corpus="$work/$1"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    # Crash inputs land in $work; a failing run prints its path and the reproducer.
    "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$work/$target-" -print_final_stats=1 "$corpus" >"$work/$target.log" 2>&1
}
pids=()
for target in "${targets[@]}"; do
    echo "-- $target (${seconds} s)"
    fuzz "$target" &
    pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || failed+=("${targets[$i]}")
done
for target in "${targets[@]}"; do
    if [[ " ${failed[*]} " == *" $target "* ]]; then
        echo "-- $target failed"
        tail -n 60 "$work/$target.log"
        mkdir -p "$build/crashes"
        cp "$work/$target"-* "$build/crashes/" 2>/dev/null || true
    else
        echo "-- $target"
        grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$target.log" || true
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: ${failed[*]} failed; inputs kept in $build/crashes" >&2
    exit 1
fi
echo "fuzz: no crash"
