#!/usr/bin/env bash
# The sizes both windows tell an X11 window manager (WM_NORMAL_HINTS, as xprop reads them),
# and under i3 that a tiling manager floats them at their design size.
# On a screen that holds the design, minimum and maximum are the design size; on a smaller one
# the main window's minimum is the size it opens at, fitted, with its scroll bars; under xfwm4
# with Xfce's panel, fitted to the work area the panel leaves, frame and all.
# Usage: x11_window_sizes_test.sh PROGRAM WIDTHxHEIGHT [i3|xfwm4 [SHOT.png]]
#   SHOT: where to leave a picture of the screen with the main window up.
set -euo pipefail
program="$1"
screen="$2"
manager="${3:-}"
shot="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly about_design=312x284 form_design=725x529
readonly about_go=(152 264)  # the centre of "Enough Lets Go !", in window pixels

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" x11-sizes

diagnose() { xwininfo -display "$display" -root -tree 2>&1 | grep -v 'has no name' | head -30; }

# "x y width height" of the root window's _NET_WORKAREA, the screen less the panel's strip.
work_area() {
    xprop -display "$display" -root -notype _NET_WORKAREA | sed 's/.* = //; s/,//g' |
        awk '{ print $1, $2, $3, $4 }'
}

start_xvfb "$screen"
export DISPLAY="$display"
if [[ "$manager" == i3 ]]; then
    start_i3
    echo "i3 on $display"
elif [[ "$manager" == xfwm4 ]]; then
    start_accessibility_buses  # the session xfwm4 and its panel keep their settings on
    start_window_manager xfwm4
    echo "xfwm4 and Xfce's panel on $display, work area $(work_area)"
fi
mkdir -p "$work/runtime" "$work/home"
chmod 700 "$work/runtime" "$work/home"
env -i PATH=/usr/bin:/bin DISPLAY="$display" HOME="$work/home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
    "$program" >"$work/app.log" 2>&1 &
track $!

# The id of the shown window titled "Zedevi COD" other than $1.
shown_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Zedevi COD$' 2>/dev/null); do
        [[ "$id" != "${1:-}" ]] && { echo "$id"; return 0; }
    done
    return 1
}

# "x y width height" of window $1 on the screen, and of its frame: the client grown by the
# frame's extents (left, right, top, bottom).
client_of() {
    xwininfo -display "$display" -id "$1" | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /^  Width:/ { w = $2 } /^  Height:/ { h = $2 }
        END { print x, y, w, h }'
}
frame_of() {
    local x y w h l r t b
    read -r x y w h < <(client_of "$1")
    IFS=', ' read -r l r t b < <(xprop -display "$display" -id "$1" _NET_FRAME_EXTENTS |
        sed 's/.* = //')
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Whether the rectangle "x y width height" $1 lies inside $2.
inside() {
    local x y w h ax ay aw ah
    read -r x y w h <<<"$1"
    read -r ax ay aw ah <<<"$2"
    ((x >= ax && y >= ay && x + w <= ax + aw && y + h <= ay + ah))
}

has_frame() { xprop -display "$display" -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }

# "MINxMIN MAXxMAX" of window $1's WM_NORMAL_HINTS, "-" for a size it does not give.
size_hints() {
    xprop -display "$display" -id "$1" WM_NORMAL_HINTS | awk '
        /minimum size:/ { min = $(NF-2) "x" $NF }
        /maximum size:/ { max = $(NF-2) "x" $NF }
        END { print (min ? min : "-"), (max ? max : "-") }'
}

client_size() { xwininfo -display "$display" -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# Under i3: "floating WIDTHxHEIGHT" of the container of window $1, or "tiled ...".
i3_placement() {
    i3-msg -s "$i3_socket" -t get_tree | /usr/bin/python3 -c '
import json, sys
window = int(sys.argv[1])
def find(node, floating):
    if node.get("window") == window:
        r = node["window_rect"]
        return "%s %dx%d" % ("floating" if floating else "tiled", r["width"], r["height"])
    for child in node.get("nodes", []):
        found = find(child, floating)
        if found: return found
    for child in node.get("floating_nodes", []):
        found = find(child, True)
        if found: return found
    return None
print(find(json.load(sys.stdin), False) or "absent")' "$1"
}

# Checks window $1 ($2 names it) against the hints "$3" and, under i3, the placement "$4".
check_window() {
    local id="$1" name="$2" hints="$3" placement="$4" got
    retry_for 10 test "$(size_hints "$id")" = "$hints" ||
        fail "$name: WM_NORMAL_HINTS $(size_hints "$id"), not $hints"
    echo "$name: WM_NORMAL_HINTS min, max: $hints"
    [[ "$manager" == i3 ]] || return 0
    # Until i3 has floated it and the window has taken the size.
    retry_for 10 test "$(i3_placement "$id")" = "$placement" ||
        fail "$name under i3: $(i3_placement "$id"), not $placement"
    got="$(client_size "$id")"
    [[ "$got" == "${placement#* }" ]] || fail "$name under i3: window $got, not ${placement#* }"
    echo "$name under i3: $placement"
}

retry_for 20 shown_window >/dev/null || fail "the About window did not come up"
about="$(shown_window)"
check_window "$about" About "$about_design $about_design" "floating $about_design"
xdotool mousemove --window "$about" "${about_go[@]}" click 1
retry_for 20 shown_window "$about" >/dev/null || fail "the main window did not come up"
form="$(shown_window "$about")"

read -r width height < <(tr x ' ' <<<"$screen")
if ((width >= 725 + 40 && height >= 529 + 40)); then
    check_window "$form" "main window" "$form_design $form_design" "floating $form_design"
else
    # Fitted to the screen: the size it opens at is its minimum; its maximum holds the design.
    retry_for 10 test "$(size_hints "$form" | cut -d' ' -f1)" = "$(client_size "$form")" ||
        fail "main window: $(client_size "$form") with hints $(size_hints "$form")"
    read -r min max < <(size_hints "$form")
    read -r min_w min_h < <(tr x ' ' <<<"$min")
    read -r max_w max_h < <(tr x ' ' <<<"$max")
    ((min_w <= width && min_h <= height)) || fail "main window: minimum $min on a $screen screen"
    ((max_w >= 725 && max_h >= 529)) || fail "main window: maximum $max below its design"
    echo "main window on $screen: fitted $min, maximum $max"
fi
if [[ "$manager" == xfwm4 ]]; then
    retry_for 10 has_frame "$form" || fail "xfwm4 put no frame around the main window"
    area="$(work_area)"
    # Until xfwm4 has placed the window where its frame fits.
    retry_for 10 inside "$(frame_of "$form")" "$area" ||
        fail "main window under xfwm4: frame $(frame_of "$form"), client $(client_of "$form")," \
            "not inside the work area $area"
    inside "$(client_of "$form")" "$area" || fail "main window: client outside the work area"
    echo "main window under xfwm4: frame $(frame_of "$form") inside the work area $area"
fi
if [[ -n "$shot" ]]; then
    sleep 1  # let the window paint; only the picture waits on it
    import -display "$display" -window root "$shot"
fi
