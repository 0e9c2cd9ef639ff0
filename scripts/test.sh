#!/usr/bin/env bash
# Installs what is missing, checks the formatting, the shell scripts and the Python, builds
# everything and runs every test: the whole suite, a build of everything with Clang, the core
# and widget tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers and
# the static analysers (beside the rest, at the lowest priority).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
cd "$root"

scripts/deps.sh  # every set: run, package, test

echo "== format"
scripts/format.sh --check

echo "== shell scripts and Python"
# A checker given no file passes having checked nothing (pyflakes3 would read standard input).
some() {  # WHAT FILE...
    [[ $# -gt 1 ]] || { echo "$1: no file found to check" >&2; exit 1; }
}
mapfile -t shell < <(find scripts tests/app tests/ui bench -maxdepth 1 -name '*.sh' | sort)
some shellcheck "${shell[@]}"
shellcheck -S warning -x .ci/run "${shell[@]}"
echo "shellcheck: $((${#shell[@]} + 1)) files"
mapfile -t python < <(find tests tools bench scripts -name '*.py' | sort)
some pyflakes3 "${python[@]}"
pyflakes3 "${python[@]}"
echo "pyflakes3: ${#python[@]} files"

echo "== build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZCOD_BUILD_BENCH=ON >/dev/null
cmake --build build/test -j"$jobs"
# The static analysis has what it needs now (the compile database, the generated sources). It
# runs beside the rest at the lowest priority, on the CPU that the suites leave while they wait
# on X servers, window managers and Orca; its report comes last.
analysis_log="$root/build/analyse.log"
# A process group of its own, to be ended as one, but this session: where the kernel shares
# the CPU by session (autogroup), a session of its own would take an equal share whatever its
# nice, and a nice one would starve beside other users' work.
perl -e 'setpgrp(0, 0); exec @ARGV or die "$ARGV[0]: $!\n"' nice -n 19 scripts/analyse.sh build/test \
    </dev/null >"$analysis_log" 2>&1 &
analysis=$!
# Outside the terminal's foreground group it outlives this script unless ended here.
trap 'kill -- -"$analysis" 2>/dev/null || :' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== Clang build (everything, warnings as errors; the tests ran above)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZCOD_BUILD_BENCH=ON >/dev/null
cmake --build build/clang -j"$jobs"

echo "== sanitizers (address, undefined)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZCOD_SANITIZE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"
# The real-window run doubles as the leak check of a whole session: start, main window, save,
# EXIT; LeakSanitizer fails the program's exit on any leak that is not on the suppression list.
# The save's fault tests preload a shim that slows file calls, so ASan is not first in line.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
    ctest --test-dir build/asan --output-on-failure -j"$jobs" -L 'core|widget|xvfb'

echo "== fuzzers"
scripts/fuzz.sh

echo "== static analysis (run beside the above)"
analysis_status=0
wait "$analysis" || analysis_status=$?
trap - EXIT
cat "$analysis_log"
exit "$analysis_status"
