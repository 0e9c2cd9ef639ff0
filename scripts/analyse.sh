#!/usr/bin/env bash
# Static analysis of every C++ source: config/, ui/, app/, the tests, bench/, fuzz/ and tools/,
# with clang-tidy (checks in .clang-tidy) and cppcheck. Fails on any finding.
# Usage: scripts/analyse.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/lint}")"
jobs="$(nproc)"
cd "$root"

for tool in clang-tidy-14 cppcheck; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 1; }
done

mapfile -t sources < <(find config ui app tests/config tests/ui tests/app bench tools \
    -maxdepth 1 -name '*.cpp' | sort)
# The fuzz targets build with clang alone, in a compile database of their own.
mapfile -t fuzz_sources < <(find fuzz -maxdepth 1 -name '*.cpp' | sort)
# An empty list would pass both analysers having checked nothing.
[[ ${#sources[@]} -gt 0 && ${#fuzz_sources[@]} -gt 0 ]] ||
    { echo "analyse: no C++ source found (run from a whole tree)" >&2; exit 1; }

# The test build's options, so the compile database names Qt's headers; one build makes the
# moc and resource sources the database lists.
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZCOD_BUILD_UI=ON -DZCOD_BUILD_TESTS=ON \
    -DZCOD_BUILD_BENCH=ON >/dev/null
if ! cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    exit 1
fi
# Configuring writes the database; the fuzz targets need no generated source.
fuzz_build="$build/fuzz-database"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZCOD_FUZZ=ON -DZCOD_BUILD_UI=OFF -DZCOD_BUILD_TESTS=OFF >/dev/null
echo "compile databases: $((SECONDS - start)) s"

# A source CMake does not build would be checked with guessed flags.
missing=0
in_database() {  # DATABASE-DIR SOURCE...
    local database="$1/compile_commands.json" src
    shift
    for src in "$@"; do
        if ! grep -qF "\"file\": \"$root/$src\"" "$database"; then
            echo "$src: not in $database (not built by CMake?)" >&2
            missing=1
        fi
    done
}
in_database "$build" "${sources[@]}"
in_database "$fuzz_build" "${fuzz_sources[@]}"
[[ $missing -eq 0 ]] || exit 1

# One log per source, printed in order once all are done, so parallel runs never interleave.
# A source whose exact input (source, headers, flags, .clang-tidy, clang-tidy itself) was clean
# before is not checked again: scripts/tidy.py keeps those keys in ZCOD_TIDY_CACHE, by default
# in the user's cache folder, where a fresh clone of the same tree finds them too.
start=$SECONDS
logs="$build/clang-tidy"
rm -rf "$logs"
cache="${ZCOD_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zcod-clang-tidy}"
tidy_status=0
{
    for src in "${sources[@]}"; do printf '%s\t%s\n' "$build" "$src"; done
    for src in "${fuzz_sources[@]}"; do printf '%s\t%s\n' "$fuzz_build" "$src"; done
} | python3 scripts/tidy.py "$root" "$jobs" "$logs" "$cache" || tidy_status=1
all_sources=("${sources[@]}" "${fuzz_sources[@]}")
for src in "${all_sources[@]}"; do
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' \
        "$logs/$(echo "$src" | tr / _).log" || true
done
echo "clang-tidy: $((SECONDS - start)) s"
if [[ $tidy_status -ne 0 ]]; then
    echo "clang-tidy findings, each once:"
    cat "$logs"/*.log | grep -E '^/.*: (warning|error): ' | sort -u
fi

start=$SECONDS
cppcheck_status=0
cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 \
    --std=c++20 --language=c++ --library=posix --library=qt --library=googletest -I . \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression -j "$jobs" --quiet \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
    "${all_sources[@]}" || cppcheck_status=1
echo "cppcheck: ${#all_sources[@]} files, $((SECONDS - start)) s"

if [[ $tidy_status -ne 0 || $cppcheck_status -ne 0 ]]; then
    echo "static analysis: findings above (clang-tidy $tidy_status, cppcheck $cppcheck_status)" >&2
    exit 1
fi
echo "static analysis: no findings"
