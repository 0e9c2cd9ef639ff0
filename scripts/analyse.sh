#!/usr/bin/env bash
# Static analysis of config/, ui/, app/ and the core tests: clang-tidy (checks in .clang-tidy)
# and cppcheck. Fails on any finding. Usage: scripts/analyse.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/lint}")"
jobs="$(nproc)"
cd "$root"

for tool in clang-tidy-14 cppcheck; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 1; }
done

mapfile -t sources < <(find config ui app tests/config -maxdepth 1 -name '*.cpp' | sort)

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
echo "compile database: $((SECONDS - start)) s"

# A source CMake does not build would be checked with guessed flags.
missing=0
for src in "${sources[@]}"; do
    if ! grep -qF "\"file\": \"$root/$src\"" "$build/compile_commands.json"; then
        echo "$src: not in $build/compile_commands.json (not built by CMake?)" >&2
        missing=1
    fi
done
[[ $missing -eq 0 ]] || exit 1

# One log per source, printed in order once all are done, so parallel runs never interleave.
start=$SECONDS
logs="$build/clang-tidy"
rm -rf "$logs" && mkdir -p "$logs"
tidy_status=0
# shellcheck disable=SC2016 # the inner sh expands its own arguments
printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -I{} sh -c \
    'clang-tidy-14 -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1' \
    _ "$build" {} "$logs" || tidy_status=1
for src in "${sources[@]}"; do
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' \
        "$logs/$(echo "$src" | tr / _).log" || true
done
echo "clang-tidy: ${#sources[@]} files, $((SECONDS - start)) s"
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
    "${sources[@]}" || cppcheck_status=1
echo "cppcheck: ${#sources[@]} files, $((SECONDS - start)) s"

if [[ $tidy_status -ne 0 || $cppcheck_status -ne 0 ]]; then
    echo "static analysis: findings above (clang-tidy $tidy_status, cppcheck $cppcheck_status)" >&2
    exit 1
fi
echo "static analysis: no findings"
