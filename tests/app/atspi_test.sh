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

# The AT-SPI bus's own dbus-daemon starts the registry when the first client asks.
start_accessibility_buses
start program "${session[@]}" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$program"

"${session[@]}" timeout 90 /usr/bin/python3 "$here/atspi_tree.py" ||
    fail "the accessible tree falls short (see above)"
