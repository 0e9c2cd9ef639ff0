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

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" orca

# Orca's debug log, megabytes that orca_speech.py reads: not a *.log, whose tails a failed run
# shows.
orca_log="$work/orca-debug.txt"

# A folder still mounted on cannot be removed with the rest.
teardown() {
    [[ -n "$report" && -s "${orca_log:-}" ]] && cp "$orca_log" "$report.orca.log"
    mountpoint -q "$work/read-only" && umount "$work/read-only"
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
start_xvfb "$screen" -ardelay 60000

start_accessibility_buses

# Orca with its default settings in a folder of its own. No speech server is started: the
# debug log holds every line Orca speaks all the same.
orca=(/usr/bin/python3 "$here/orca_speech.py" orca "$orca_log" -u "$work/orca-settings")
if [[ -n "${ZCOD_ORCA_NAMESPACE:-}" ]]; then
    orca=(unshare --pid --fork --mount-proc "${orca[@]}")
fi
start_group orca "${session[@]}" SPEECHD_CMD=/bin/false "${orca[@]}"
start_group program "${session[@]}" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$program"

"${session[@]}" timeout 150 /usr/bin/python3 "$here/orca_speech.py" drive "$orca_log" \
    "$default_cfg" "$target" "${report:-$work/stops.txt}" ||
    fail "Orca does not speak the window right (see above)"
