#!/usr/bin/env bash
# Photographs both windows under a virtual X server at scale 1 and 2, in the light palette and
# in the dark one Qt's GTK theme gives under Adwaita:dark, the main window also with SAVE
# focused; at scale 1 also under qt6ct's mid-tone "dusk" and adwaita-qt's light Adwaita.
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
    shoot "$scale" about-light about light
    shoot "$scale" main-window-light form light
    shoot "$scale" main-window-light-save-focused form light Command2
    export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
    shoot "$scale" about-dark about desktop
    shoot "$scale" main-window-dark form desktop
    shoot "$scale" main-window-dark-save-focused form desktop Command2
    unset QT_QPA_PLATFORMTHEME GTK_THEME
done
for palette in "qt6ct dusk" "style Adwaita"; do
    tag="${palette#* }"
    shoot 1 "about-$tag" about "$palette"
    shoot 1 "main-window-$tag" form "$palette"
done
