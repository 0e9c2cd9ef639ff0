#!/usr/bin/env bash
# The real program started without any display, or with one it cannot reach: one line on
# stderr and status 1, not Qt's abort. With a platform that needs no display, or a display
# named by -display alone, it still starts.
# Usage: no_display_test.sh PROGRAM
set -euo pipefail
program="$1"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" nodisplay

# env -i: no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or XDG_SESSION_TYPE. A program that
# found a display after all and opened its window there ends at the time limit (status 124).
program_args=()
run() {
    timeout 10 env -i PATH="/usr/bin:/bin" HOME="$work" LANG=C.UTF-8 "$@" "$program" \
        "${program_args[@]}" >"$work/out" 2>"$work/err"
}

status=0
run || status=$?
((status == 1)) || fail "status $status without a display, not 1; stderr: $(head -5 "$work/err")"
[[ ! -s "$work/out" ]] || fail "stdout: $(head -3 "$work/out")"
[[ "$(wc -l <"$work/err")" -eq 1 ]] || fail "stderr is not one line: $(head -5 "$work/err")"
grep -q 'needs a graphical desktop.*DISPLAY.*WAYLAND_DISPLAY' "$work/err" ||
    fail "stderr does not say what is missing: $(cat "$work/err")"
echo "without a display: status 1, $(cat "$work/err")"

# A display that is given but reaches no server: the same one line naming it, not the abort.
unreachable() {
    local what="$1"
    shift
    status=0
    run "$@" || status=$?
    ((status == 1)) || fail "status $status with $what, not 1; stderr: $(head -5 "$work/err")"
    [[ ! -s "$work/out" ]] || fail "stdout: $(head -3 "$work/out")"
    [[ "$(wc -l <"$work/err")" -eq 1 ]] || fail "stderr is not one line: $(head -5 "$work/err")"
    grep -qF "cannot be reached ($what)" "$work/err" ||
        fail "stderr does not name $what: $(cat "$work/err")"
    echo "$what unreachable: status 1, $(cat "$work/err")"
}
# A display number no server answers on, found by connecting: a server listening only on its
# abstract socket (one with a private /tmp) leaves no file here to see. Only "unable to open"
# (status 1) counts as free; a server that accepts and stalls ends at the limit (124).
answers() {
    local status=0
    timeout 5 xdpyinfo -display "$1" >/dev/null 2>&1 || status=$?
    ((status != 1))
}
free_display=99
while answers ":$free_display"; do
    free_display=$((free_display + 1))
done
unreachable "DISPLAY=:$free_display" DISPLAY=":$free_display"
unreachable "WAYLAND_DISPLAY=nowhere" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nowhere \
    XDG_RUNTIME_DIR="$work"
# -display is Qt's own argument: it is named, and DISPLAY, which it overrides, is not.
program_args=(-display ":$free_display")
unreachable "-display :$free_display" DISPLAY=":0"
program_args=()

# -display alone, DISPLAY unset: the windows open on that display.
start_xvfb 1024x768
# No session bus to autolaunch and no accessibility bridge: nothing outlives the run.
env -i PATH="/usr/bin:/bin" HOME="$work" LANG=C.UTF-8 NO_AT_BRIDGE=1 XDG_RUNTIME_DIR="$work" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$program" -display "$display" \
    >"$work/on-display.log" 2>&1 &
on_display_pid=$!
track "$on_display_pid"
on_display() { xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Zedevi COD"'; }
retry_for 15 on_display ||
    fail "no window on $display with -display $display; output: $(head -5 "$work/on-display.log")"
kill -0 "$on_display_pid" 2>/dev/null || fail "the program ended: $(head -5 "$work/on-display.log")"
echo "-display $display with DISPLAY unset: the About window is on $display"
kill "$on_display_pid"
wait "$on_display_pid" 2>/dev/null || true

# offscreen needs no display: the program comes up and runs until it is stopped.
status=0
run QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 3 || status=$?
((status == 124)) || fail "offscreen ended with status $status, not stopped by timeout; $(head -5 "$work/err")"
echo "offscreen: still running after 3 s"
