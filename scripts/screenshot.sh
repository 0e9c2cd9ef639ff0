#!/usr/bin/env bash
# Photographs the main window under a virtual X server at scale 1 and 2.
# Usage: scripts/screenshot.sh [output dir]   (default build/screenshots)
# BUILD_DIR picks the build tree (default build/screenshot).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/screenshots}"
build="${BUILD_DIR:-$root/build/screenshot}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target config_form_screenshot
mkdir -p "$out"
for scale in 1 2; do
    QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
        "$build/tests/ui/config_form_screenshot" "$out/main-window@${scale}x.png"
done
