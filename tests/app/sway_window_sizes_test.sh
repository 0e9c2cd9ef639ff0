#!/usr/bin/env bash
# Both windows under sway, a tiling Wayland compositor, on its headless output, run as an
# unprivileged user as a user session would run it (sway refuses root). They tell their sizes
# by xdg_toplevel's set_min_size and set_max_size (the program's WAYLAND_DEBUG log).
# On an output that holds the design, minimum and maximum are the design size and sway floats
# both windows at it. On a smaller output, or a scaled one, where the main window is floated
# (a window rule here, the user's choice there), it fits the output with its title bar and
# border, which Wayland never tells the program, and SAVE and EXIT are reached by its bars.
# Usage: sway_window_sizes_test.sh PROGRAM WIDTHxHEIGHT [SCALE]
set -euo pipefail
program="$1"
output="$2"
scale="${3:-1}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly timeout=20
readonly design="725, 529"

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" sway

diagnose() { [[ -n "${sway_socket:-}" ]] && swaymsg -s "$sway_socket" -t get_tree | head -80; }
show_logs() {  # the program's log without the protocol's requests and events
    local f
    for f in "$work"/*.log; do
        [[ -s "$f" ]] && { echo "---- $f"; grep -v -e '^\[.*\] *-> ' -e '^\[.*\] [a-z_]*@' "$f" | tail -15; }
    done
    return 0
}

read -r width height < <(tr x ' ' <<<"$output")
logical_width=$((width / scale)) logical_height=$((height / scale))
holds=$((logical_width >= 725 + 40 && logical_height >= 529 + 40))
{
    echo "output HEADLESS-1 resolution $output scale $scale"
    ((holds)) || echo 'for_window [app_id="^zedevi-cod$"] floating enable'
} >"$work/sway.conf"
start_sway "$work/sway.conf"
echo "sway on a $output output at scale $scale, as uid $sway_uid"
# The program and the window follower run as that user too: copies it can reach wherever the
# tree is (a clone under /root is closed to others).
mkdir -m 755 "$work/bin"
cp "$program" "$here/wayland_windows.py" "$work/bin/"
program="$work/bin/$(basename "$program")"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"

# A session bus and an accessibility bus of the user's: the About button is pressed through it.
start_session_bus "$work/sway-runtime" "${sway_env[@]}"
start_atspi_bus "${sway_env[@]}"
sway_env+=(DBUS_SESSION_BUS_ADDRESS="$bus")

start_group app "${sway_env[@]}" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program"

# "floating|tiled X Y W H" of the shown window titled "Zedevi COD", its decorations included,
# in the layout's logical pixels, and the output's "X Y W H"; "none" while there is none.
placement() {
    swaymsg -s "$sway_socket" -t get_tree | /usr/bin/python3 -c '
import json, sys
tree = json.load(sys.stdin)
found = []
def walk(node, floating, output):
    if node.get("type") == "output":
        output = node["rect"]
    if node.get("name") == "Zedevi COD" and node.get("app_id") and node.get("visible"):
        r, d = node["rect"], node["deco_rect"]
        top = d["y"] if floating and d["height"] else r["y"]
        height = r["y"] + r["height"] - top
        found.append("%s %d %d %d %d  %d %d %d %d  %dx%d" % (
            "floating" if floating else "tiled", r["x"], top, r["width"], height,
            output["x"], output["y"], output["width"], output["height"],
            node["geometry"]["width"], node["geometry"]["height"]))
    for child in node.get("nodes", []):
        walk(child, floating, output)
    for child in node.get("floating_nodes", []):
        walk(child, True, output)
walk(tree, False, None)
print(found[0] if len(found) == 1 else "none")'
}

# The last min and max sizes each toplevel titled "Zedevi COD" asked for, in order.
asked_sizes() {
    /usr/bin/python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from wayland_windows import toplevels
for top in toplevels(sys.argv[2]):
    if top.title == "Zedevi COD":
        print("%s|%s" % (top.min_size, top.max_size))' "$here" "$work/app.log"
}

shown() { [[ "$(placement)" != none ]]; }
# Whether the shown window floats, with $1 at that client size (WxH).
floats() {
    local now
    now="$(placement)"
    [[ "$now" == floating* && (-z "$1" || "$now" == *" $1") ]]
}

# Checks the shown window: floating, on the output whole, title bar included; with $2, of
# that client size (WxH).
check_placement() {
    local name="$1" size="${2:-}" kind x y w h ox oy ow oh client
    retry_for "$timeout" floats "$size" || fail "$name: $(placement), not floating${size:+ at $size}"
    read -r kind x y w h ox oy ow oh client < <(placement)
    ((x >= ox && y >= oy && x + w <= ox + ow && y + h <= oy + oh)) ||
        fail "$name: framed ${w}x$h at $x,$y is not inside the output ${ow}x$oh at $ox,$oy"
    echo "$name: $kind, ${client} inside, framed ${w}x$h at $x,$y on the ${ow}x$oh output"
}

retry_for "$timeout" shown || fail "the About window did not come up"
check_placement About 312x284
reach=()
((holds)) || reach=(SAVE EXIT)
"${sway_env[@]}" /usr/bin/python3 "$work/bin/wayland_windows.py" "$work/app.log" "Zedevi COD" \
    zedevi-cod "Enough Lets Go !" "$timeout" "${reach[@]}" >"$work/windows.log" 2>&1 ||
    fail "the main window did not come up$(cat "$work/windows.log")"
cat "$work/windows.log"

mapfile -t sizes < <(asked_sizes)
((${#sizes[@]} == 2)) || fail "toplevels with sizes: ${sizes[*]}"
[[ "${sizes[0]}" == "312, 284|312, 284" ]] || fail "About asked for ${sizes[0]} (min|max)"
echo "About: xdg_toplevel min|max ${sizes[0]}"
if ((holds)); then
    [[ "${sizes[1]}" == "$design|$design" ]] || fail "main window asked for ${sizes[1]} (min|max)"
    check_placement "main window" 725x529
else
    check_placement "main window"
    # Its minimum is the size it was fitted to.
    read -r _ _ _ _ _ _ _ _ _ client < <(placement)
    [[ "${sizes[1]%|*}" == "${client/x/, }" ]] ||
        fail "main window of $client asked for ${sizes[1]} (min|max)"
fi
echo "main window: xdg_toplevel min|max ${sizes[1]}"
