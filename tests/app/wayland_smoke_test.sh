#!/usr/bin/env bash
# Starts the program natively on Wayland, under a headless Weston of its own, and sees both
# windows come up: the About window at start, the main window after its button, pressed
# through AT-SPI on a private session bus.
# With an output size (a small screen: 910x512 is 1366 x 768 at 150 %), the main window's
# SAVE and EXIT must also be reachable inside the window by its scroll bars.
# Usage: wayland_smoke_test.sh PROGRAM [WIDTHxHEIGHT]
set -euo pipefail
program="$1"
output="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly seconds=20  # for each step

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" wayland

# The program's log holds the Wayland protocol (WAYLAND_DEBUG): the messages, not the requests
# and events.
show_logs() {
    local f
    for f in "$work"/*.log; do
        [[ -s "$f" ]] && { echo "---- $f"; grep -v -e '^\[.*\] *-> ' -e '^\[.*\] [a-z_]*@' "$f" | tail -15; }
    done
    return 0
}

wait_for_file() {
    local deadline=$((SECONDS + seconds))
    until [[ -S "$1" || -s "$1" ]]; do
        ((SECONDS < deadline)) || fail "$2"
        sleep 0.1
    done
}

# Only what is set here reaches the compositor, the buses and the program.
runtime="$work/runtime"
mkdir -m 700 "$runtime" "$work/home"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime")

# Kiosk shell and no input method: Weston starts no helper clients of its own.
printf '[core]\nshell=kiosk-shell.so\nidle-time=0\n\n[input-method]\npath=\n' >"$work/weston.ini"
socket="zcod-wayland-$$"
output_size=()
reach=()
if [[ -n "$output" ]]; then
    output_size=(--width="${output%x*}" --height="${output#*x}")
    reach=(SAVE EXIT)
fi
"${clean_env[@]}" weston --backend=headless-backend.so --socket="$socket" "${output_size[@]}" \
    --config="$work/weston.ini" >"$work/weston.log" 2>&1 &
track $!
wait_for_file "$runtime/$socket" "Weston made no socket $socket"
echo "Weston on $socket"

start_session_bus "$work" "${clean_env[@]}"
# The accessibility bus, started here rather than by activation so that it is stopped here.
start_atspi_bus "${clean_env[@]}"
clean_env+=(DBUS_SESSION_BUS_ADDRESS="$bus")

"${clean_env[@]}" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"

"${clean_env[@]}" /usr/bin/python3 "$here/wayland_windows.py" "$work/app.log" "Zedevi COD" \
    zedevi-cod "Enough Lets Go !" "$seconds" "${reach[@]}" ||
    fail "the windows did not come up on Wayland${output:+ on a $output output, or SAVE and EXIT were out of reach}"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "both windows up on Wayland"
