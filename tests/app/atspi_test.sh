#!/usr/bin/env bash
# The program as a screen reader sees it: a private session bus, the AT-SPI bus and registry,
# the real program on a virtual X display, and tests/app/atspi_tree.py walking the tree.
# Usage: atspi_test.sh PROGRAM [WIDTHxHEIGHT]  (the screen; a small one makes the window scroll)
set -euo pipefail

program="$1"
screen="${2:-1280x1024}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" atspi

# Starts "$@" in the background, its output in $work/$1.log, stopped by the cleanup.
start() {
    local log="$1"
    shift
    "$@" >"$work/$log.log" 2>&1 &
    track $!
}

for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing"

start_xvfb "$screen"

start session-bus dbus-daemon --session --nofork --print-address=3 3>"$work/bus"
retry_for 10 grep -q . "$work/bus" || fail "the session bus did not start"
bus="$(head -1 "$work/bus")"

home="$work/home"
mkdir -p "$home"/{.config,.cache,runtime}
chmod 700 "$home/runtime"
session=(env -i PATH="/usr/bin:/bin" DISPLAY="$display" HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
    DBUS_SESSION_BUS_ADDRESS="$bus")
# The AT-SPI bus; its own dbus-daemon starts the registry when the first client asks.
start atspi-bus "${session[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately
start program "${session[@]}" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$program"

"${session[@]}" timeout 90 /usr/bin/python3 "$here/atspi_tree.py" ||
    fail "the accessible tree falls short (see above)"
