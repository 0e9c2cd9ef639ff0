#!/usr/bin/env bash
# The program as Debian's Orca speaks it: a private session bus and AT-SPI bus, the real
# program and Orca on a virtual X display, keys from xdotool, and tests/app/orca_speech.py
# judging Orca's own debug log: the splash, one full Tab cycle, and a refused save's warning.
# Usage: orca_test.sh PROGRAM DEFAULT-CFG [WIDTHxHEIGHT]  (DEFAULT-CFG: the file the defaults
# make; the screen: a small one makes the main window scroll). With ZCOD_ORCA_REPORT=FILE set,
# FILE receives every stop's speech and FILE.orca.log Orca's debug log.
set -euo pipefail

program="$1"
default_cfg="$2"
screen="${3:-1280x1024}"
report="${ZCOD_ORCA_REPORT:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# As root, a private mount namespace gives a truly read-only folder to save into and a /proc
# of Orca's own, so that an Orca of another session on this machine neither stops nor meets it.
if ((EUID == 0)) && [[ -z "${ZCOD_ORCA_NAMESPACE:-}" ]] &&
    unshare --mount --propagation private true 2>/dev/null; then
    ZCOD_ORCA_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zcod-orca.XXXXXX")"
groups=()  # process groups this test started: each with everything it spawned

cleanup() {
    local status=$?
    trap - EXIT
    set +e
    local group i
    # The last started first: the program and Orca before the buses and the display.
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do kill -- "-${groups[i]}" 2>/dev/null; done
    for group in "${groups[@]}"; do
        for _ in $(seq 50); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$group" 2>/dev/null
    done
    if ((status != 0)); then
        for f in "$work"/*.log; do
            [[ -s "$f" && "$f" != */orca-debug.log ]] && { echo "---- $f"; tail -20 "$f"; }
        done
    fi
    [[ -n "$report" && -s "$work/orca-debug.log" ]] && cp "$work/orca-debug.log" "$report.orca.log"
    mountpoint -q "$work/read-only" && umount "$work/read-only"
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start() {
    local log="$1"
    shift
    setsid "$@" >"$work/$log.log" 2>&1 &
    groups+=("$!")
}

wait_for_line() {
    local deadline=$((SECONDS + $1))
    until [[ -s "$2" ]] && grep -q . "$2"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3 /usr/bin/orca \
    xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing"

# The folder the save is refused in: read-only for everyone, root included, where a mount can
# make it so; otherwise a folder without write permission.
mkdir "$work/read-only"
target="$work/read-only/server.cfg"
if ((EUID == 0)); then
    if [[ -n "${ZCOD_ORCA_NAMESPACE:-}" ]] && mount --bind "$work/read-only" "$work/read-only" &&
        mount -o remount,bind,ro "$work/read-only"; then
        :
    else
        echo "SKIP the refused save: no mount namespace to make a folder read-only for root"
        target=""
    fi
else
    chmod a-w "$work/read-only"
fi

# A key held down (orca_speech.py holds one) repeats only after a minute.
start xvfb Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset -ardelay 60000 \
    3>"$work/display"
wait_for_line 15 "$work/display" || fail "Xvfb did not start"
display=":$(head -1 "$work/display")"

start session-bus dbus-daemon --session --nofork --print-address=3 3>"$work/bus"
wait_for_line 10 "$work/bus" || fail "the session bus did not start"
bus="$(head -1 "$work/bus")"

home="$work/home"
mkdir -p "$home"/{.config,.cache,runtime}
chmod 700 "$home/runtime"
session=(env -i PATH="/usr/bin:/bin" DISPLAY="$display" HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
    DBUS_SESSION_BUS_ADDRESS="$bus")
start atspi-bus "${session[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately

# Orca with its default settings in a folder of its own. No speech server is started: the
# debug log holds every line Orca speaks all the same.
orca=(/usr/bin/python3 "$here/orca_speech.py" orca "$work/orca-debug.log" -u "$work/orca-settings")
if [[ -n "${ZCOD_ORCA_NAMESPACE:-}" ]]; then
    orca=(unshare --pid --fork --mount-proc "${orca[@]}")
fi
start orca "${session[@]}" SPEECHD_CMD=/bin/false "${orca[@]}"
start program "${session[@]}" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$program"

"${session[@]}" timeout 150 /usr/bin/python3 "$here/orca_speech.py" drive "$work/orca-debug.log" \
    "$default_cfg" "$target" "${report:-$work/stops.txt}" ||
    fail "Orca does not speak the window right (see above)"
