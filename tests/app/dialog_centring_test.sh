#!/usr/bin/env bash
# The save dialog and the refused save's warning come up centred on the main window, frame and
# all, under a real window manager that frames them, wherever the main window was moved.
# Usage: dialog_centring_test.sh PROGRAM WINDOW-MANAGER  (xfwm4 or fluxbox)
set -euo pipefail

program="$(realpath "$1")"
manager="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly caption='^Zedevi COD$'
readonly dialog_title='^Save VAD Avived File$'
readonly form_save=(608 508)  # SAVE's centre in the window, twips / 15
readonly most_off=2           # pixels: half pixels round either way
# Where the main window goes, inside the work area below Xfce's panel and above fluxbox's
# toolbar: top left, the middle, near the bottom right corner.
readonly places=("40 80" "300 200" "520 440")
# The names saved: a short one, and one whose warning a message box only sizes in its own show
# event (it wraps the long name), which a dialog centred before that would miss.
readonly names=(zcod-centring.cfg
    "zcod-centring-$(printf 'a-name-long-enough-to-wrap-%d-' 1 2 3 4 5 6)end.cfg")

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" "centring-$manager"

for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done

# What the cleanup shows of a failed run besides the logs.
diagnose() {
    echo "---- windows"
    DISPLAY="${display:-}" xwininfo -root -tree 2>&1 | grep -v 'has no name' | head -30
    [[ -z "${ZCOD_CENTRING_SCREENSHOT:-}" ]] ||
        DISPLAY="$display" import -window root "$ZCOD_CENTRING_SCREENSHOT"
    return 0
}

start_xvfb 1280x1024
start_accessibility_buses
start_window_manager "$manager"
export DISPLAY="$display"
# Started in /sys, where the save dialog opens and which takes no new file: a save there is
# refused and the warning comes up (a typed folder would bring up the dialog's completer).
start_group program "${session[@]}" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 env -C /sys "$program"

# The one shown window whose title matches $1, other than those after it.
shown_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        [[ " ${*:2} " != *" $id "* ]] && { echo "$id"; return 0; }
    done
    return 1
}

wait_window() {
    local id
    retry_for 20 shown_window "$@" >/dev/null || fail "no window '$1' came up"
    id="$(shown_window "$@")"
    # Framed: the manager has reparented it and told its frame.
    retry_for 10 has_frame "$id" || fail "$manager put no frame around window '$1'"
    echo "$id"
}

has_frame() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }

# The client's "x y width height" on the screen, and the frame's: the client grown by the
# frame's extents (left, right, top, bottom).
client_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print x, y, w, h }'
}
frame_of() {
    local x y w h l r t b
    read -r x y w h < <(client_of "$1")
    IFS=', ' read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.* = //')
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

placed_at() { [[ "$(client_of "$1")" == "$2 $3 "* ]]; }

# Twice the centre of "x y width height": whole numbers for odd sizes.
centre2() { awk '{ print 2 * $1 + $3, 2 * $2 + $4 }' <<<"$1"; }

# Fails unless window $2's centre is within $most_off pixels of the main window's, as the
# client and as the frame; says by how much.
expect_centred() {
    local what="$1" window="$2" form="$3" kind fx fy wx wy dx dy off
    for kind in client frame; do
        read -r fx fy < <(centre2 "$("${kind}_of" "$form")")
        read -r wx wy < <(centre2 "$("${kind}_of" "$window")")
        dx=$((wx - fx)) dy=$((wy - fy))
        off="$(awk -v x="$dx" -v y="$dy" 'BEGIN { printf "%+.1f, %+.1f", x / 2, y / 2 }')"
        echo "$what, $kind: centre off by $off px"
        ((dx * dx <= 4 * most_off * most_off && dy * dy <= 4 * most_off * most_off)) ||
            fail "$what is not centred on the main window under $manager: its $kind's centre is off by $off px"
    done
}

gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

about="$(wait_window "$caption")"
xdotool windowactivate --sync "$about" key space
form="$(wait_window "$caption" "$about")"
for place in "${places[@]}"; do
    read -r x y <<<"$place"
    xdotool windowmove --sync "$form" "$x" "$y"
    # The manager places the window as it handles the move: click once it is there.
    retry_for 10 placed_at "$form" "$x" "$y" || fail "$manager did not move the main window to $x, $y"
    for name in "${names[@]}"; do
        xdotool windowactivate --sync "$form"
        xdotool mousemove --window "$form" "${form_save[@]}" click 1
        dialog="$(wait_window "$dialog_title")"
        expect_centred "the save dialog, main window at $x, $y" "$dialog" "$form"
        xdotool windowactivate --sync "$dialog" type --delay 5 "$name"
        xdotool key Return
        retry_for 10 gone "$dialog_title" || fail "the save dialog did not close"
        warning="$(wait_window "$caption" "$about" "$form")"
        expect_centred "the warning of a ${#name}-letter name, main window at $x, $y" \
            "$warning" "$form"
        xdotool windowactivate --sync "$warning" key Return
        retry_for 10 unmapped "$warning" || fail "the warning did not close"
    done
done
