#!/usr/bin/env bash
# The program as Debian's Orca speaks it: a private session bus and AT-SPI bus, the real
# program and Orca on a virtual X display, keys from xdotool, and tests/app/orca_speech.py
# judging Orca's own debug log: the splash, one full Tab cycle, and a refused save's warning.
# Usage: orca_test.sh PROGRAM DEFAULT-CFG [WIDTHxHEIGHT [WINDOW-MANAGER]]  (DEFAULT-CFG: the
# file the defaults make; the screen: a small one makes the main window scroll; the manager:
# xfwm4, which then gives the windows the keyboard). With ZCOD_ORCA_REPORT=FILE set, FILE
# receives every stop's speech and FILE.orca.log Orca's debug log; ZCOD_ORCA_CYCLE_OUT=FILE
# receives the Tab cycle's words a stop, which ZCOD_ORCA_CYCLE_REFERENCE=FILE checks against.
set -euo pipefail

program="$1"
default_cfg="$2"
screen="${3:-1280x1024}"
manager="${4:-}"
report="${ZCOD_ORCA_REPORT:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# As root, a private mount namespace gives a truly read-only folder to save into and a /proc
# of Orca's own, so that an Orca of another session on this machine neither stops nor meets it.
# Whether unshare gives them is seen from the namespaces themselves, not from its exit status.
if ((EUID == 0)) && [[ -z "${ZCOD_ORCA_OUTER_NAMESPACE:-}" ]]; then
    outer="$(readlink /proc/self/ns/mnt)"
    inner="$(unshare --mount --propagation private readlink /proc/self/ns/mnt 2>/dev/null)" || :
    # The first process of a new PID namespace, as the /proc mounted for it sees it too.
    # shellcheck disable=SC2016 # expanded by that process
    own_proc="$(unshare --pid --fork --mount-proc sh -c \
        'mountpoint -q /proc && read -r pid _ </proc/self/stat && echo "$$ $pid"' 2>/dev/null)" ||
        :
    if [[ -z "$inner" || "$inner" == "$outer" || "$own_proc" != "1 1" ]]; then
        echo "SKIP: unshare gives no mount and PID namespace here (it needs CAP_SYS_ADMIN);" \
            "as root, Orca would share this machine's /proc with any other Orca"
        exit 77  # ctest's SKIP_RETURN_CODE
    fi
    ZCOD_ORCA_OUTER_NAMESPACE="$outer" exec unshare --mount --propagation private "$0" "$@"
fi
[[ "${ZCOD_ORCA_OUTER_NAMESPACE:-}" != "$(readlink /proc/self/ns/mnt)" ]] ||
    { echo "FAIL: unshare did not give the mount namespace it gave a moment ago" >&2; exit 1; }

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" orca
# A cycle of an earlier run is no reference for another.
[[ -z "${ZCOD_ORCA_CYCLE_OUT:-}" ]] || rm -f "$ZCOD_ORCA_CYCLE_OUT"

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
    mount --bind "$work/read-only" "$work/read-only" 2>/dev/null &&
        mount -o remount,bind,ro "$work/read-only" 2>/dev/null || :
    if ! findmnt -n -o OPTIONS --mountpoint "$work/read-only" | tr , '\n' | grep -qx ro; then
        echo "SKIP the refused save: the folder to save in could not be mounted read-only"
        target=""
    fi
else
    chmod a-w "$work/read-only"
fi

# A key held down (orca_speech.py holds one) repeats only after a minute.
start_xvfb "$screen" -ardelay 60000

start_accessibility_buses
if [[ -n "$manager" ]]; then
    start_window_manager "$manager"
fi

# Orca with its default settings in a folder of its own. No speech server is started: the
# debug log holds every line Orca speaks all the same.
orca=(/usr/bin/python3 "$here/orca_speech.py" orca "$orca_log" -u "$work/orca-settings")
if ((EUID == 0)); then
    orca=(unshare --pid --fork --mount-proc "${orca[@]}")
fi
start_group orca "${session[@]}" SPEECHD_CMD=/bin/false "${orca[@]}"
# As on a desktop, Orca listens before the program starts: a window manager activates the
# splash once, as it maps it.
retry_for 60 grep -qs "SPEECH OUTPUT: 'Screen reader on.'" "$orca_log" || fail "Orca did not start"
start_group program "${session[@]}" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$program"

"${session[@]}" timeout 300 /usr/bin/python3 "$here/orca_speech.py" drive "$orca_log" \
    "$default_cfg" "$target" "${report:-$work/stops.txt}" "$manager" \
    "${ZCOD_ORCA_CYCLE_OUT:-}" "${ZCOD_ORCA_CYCLE_REFERENCE:-}" ||
    fail "Orca does not speak the window right (see above)"
