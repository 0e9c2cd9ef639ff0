#!/usr/bin/env bash
# Formats every C++ source against .clang-format, or with --check lists the files that differ
# and fails. Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
for tool in clang-format-14 git; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 1; }
done

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
# No file listed is a tree git cannot read (no .git, or one it refuses), not a clean one.
[[ ${#sources[@]} -gt 0 ]] || { echo "clang-format: git lists no C++ source here" >&2; exit 1; }
if [[ "${1:-}" != --check ]]; then
    clang-format-14 -i "${sources[@]}"
    exit 0
fi
unformatted=()
for src in "${sources[@]}"; do
    clang-format-14 --dry-run --Werror "$src" >/dev/null 2>&1 || unformatted+=("$src")
done
if [[ ${#unformatted[@]} -gt 0 ]]; then
    printf '%s: not formatted (scripts/format.sh formats it)\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "clang-format: ${#sources[@]} files formatted"
