#!/usr/bin/env bash
# Photographs both windows under a virtual X server at scale 1 and 2, in the light palette and
# in a dark one (Adwaita-dark), the main window also with SAVE focused.
# Usage: scripts/screenshot.sh [output dir]   (default build/screenshots)
# BUILD_DIR picks the build tree (default build/screenshot).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/screenshots}"
build="${BUILD_DIR:-$root/build/screenshot}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target config_form_screenshot
mkdir -p "$out"
shoot() {
    local scale="$1" file="$2"
    shift 2
    QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
        "$build/tools/config_form_screenshot" "$out/$file@${scale}x.png" "$@"
}
for scale in 1 2; do
    for palette in light Adwaita-dark; do
        tag=light
        [[ "$palette" == light ]] || tag=dark
        shoot "$scale" "about-$tag" about "$palette"
        shoot "$scale" "main-window-$tag" form "$palette"
        shoot "$scale" "main-window-$tag-save-focused" form "$palette" Command2
    done
done
