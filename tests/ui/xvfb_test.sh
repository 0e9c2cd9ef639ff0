#!/usr/bin/env bash
# Runs a widget test program on the xcb platform against an Xvfb of its own, for what only a
# real X server has (the selection clipboard, another client, the X11 keyboard scheme).
# Usage: xvfb_test.sh PROGRAM [ARG...]   (ZCOD_XVFB_SCREEN: the screen's size, 1024x768 unless set)
set -euo pipefail

work="$(mktemp -d "${TMPDIR:-/tmp}/zcod-xvfb.XXXXXX")"
xvfb_pid=""

cleanup() {
    local status=$?
    trap - EXIT
    set +e
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    ((status == 0)) || { [[ -s "$work/xvfb.log" ]] && tail -20 "$work/xvfb.log"; }
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd: the server picks a free display number and writes it out.
Xvfb -displayfd 3 -screen 0 "${ZCOD_XVFB_SCREEN:-1024x768}x24" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do
    grep -q '[0-9]' "$work/display" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '[0-9]' "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }

mkdir -m 700 "$work/runtime"
DISPLAY=":$(head -1 "$work/display")" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
    NO_AT_BRIDGE=1 "$@" -platform xcb
