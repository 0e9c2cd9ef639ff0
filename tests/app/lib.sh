# Sourced by every shell test and the start-up benchmark: a scratch folder, the X server and
# buses they run on, the processes a test starts, and one cleanup on every way out that stops
# them (what each started first), shows the logs of a failed run and removes the folder.
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" NAME   # $work: zcod-NAME.XXXXXX in TMPDIR
# A test may define diagnose, run first when it fails, and teardown, run on every way out once
# the processes are stopped and before the folder goes; it may redefine show_logs.
# shellcheck shell=bash

work="$(mktemp -d "${TMPDIR:-/tmp}/zcod-$1.XXXXXX")"
tracked=()  # pids given to track (a process group as -pid), stopped in reverse order

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Stops pid $1 in the cleanup, with whatever it started.
track() { tracked+=("$1"); }

# Runs "$@" in a process group of its own, output in $work/$1.log, stopped as a whole in the
# cleanup: what a bus starts on demand leaves the bus's tree but stays in its group.
start_group() {
    local log="$1"
    shift
    setsid "$@" >"$work/$log.log" 2>&1 &
    tracked+=("-$!")
}

# Runs "$@" until it succeeds, for at most $1 seconds.
retry_for() {
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# Stops pid $1 and what it started (a bus launcher starts a bus, the bus a registry), children
# first, each gone before its parent, which reaps it.
stop_tree() {
    local pid="$1" child tries
    for child in $(pgrep -P "$pid"); do
        stop_tree "$child"
    done
    kill "$pid" 2>/dev/null || return 0
    for ((tries = 0; tries < 30; tries++)); do
        [[ -d "/proc/$pid" && "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]] || break
        sleep 0.1
    done
}

# Whether process group $1 has a member not yet dead: an orphan's zombie waits for a reaper
# that may take seconds.
group_alive() {
    ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { alive = 1 }
        END { exit !alive }'
}

# Stops process group $1; what is still there after 5 s is killed (an Orca as the first process
# of a PID namespace cannot even kill itself when its shutdown hangs).
stop_group() {
    local group="$1" tries
    kill -- "-$group" 2>/dev/null || return 0
    for ((tries = 0; tries < 50; tries++)); do
        group_alive "$group" || return 0
        sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null || true
}

# Starts Xvfb on a display it picks itself, at size $1 (default 1280x1024) with the further
# Xvfb options after it, and sets $display.
# -noreset: without it the server resets whenever its last client leaves.
start_xvfb() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset "${@:2}" \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    track $!
    retry_for 15 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
    # shellcheck disable=SC2034 # for the test that sourced this file
    display=":$(head -1 "$work/display")"
}

# A private session bus, in a process group of its own so that the services it starts on
# demand are stopped with it; sets $bus. Its socket goes in folder $1 (default $work), which the
# bus's user must be able to write; the rest is the command it runs under, one that ends in env
# and its assignments (default: a clean environment).
# shellcheck disable=SC2120 # the Wayland and sway tests and the benchmark pass them
start_session_bus() {
    local folder="${1:-$work}"
    local under=("${@:2}")
    if ((${#under[@]} == 0)); then
        mkdir -p "$work/bus-runtime"
        chmod 700 "$work/bus-runtime"
        under=(env -i PATH="/usr/bin:/bin" XDG_RUNTIME_DIR="$work/bus-runtime")
    fi
    rm -f "$work/bus" "$folder/bus-socket"
    start_group session-bus "${under[@]}" dbus-daemon --session --nofork \
        --address="unix:path=$folder/bus-socket" --print-address=3 3>"$work/bus"
    retry_for 10 grep -qs unix: "$work/bus" || fail "the session bus did not start"
    bus="$(head -1 "$work/bus")"
}

# Whether the AT-SPI bus launcher on $bus hands out the accessibility bus's address (it has
# published it on the display by then), asked under the command given, as the bus's own user.
# Asked only once the launcher owns its name: a call to a name nobody owns would have the
# session bus start a second launcher.
atspi_bus_up() {
    local ask=("$@" dbus-send --bus="$bus" --print-reply)
    [[ "$("${ask[@]}" --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null)" == *"boolean true"* ]] &&
        [[ "$("${ask[@]}" --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            2>/dev/null)" == *'string "unix:'* ]]
}

# The AT-SPI bus on $bus, in a process group of its own (the accessibility bus and registry it
# starts stop with it), under the command given, one that ends in env and its assignments
# (default: a clean environment).
start_atspi_bus() {
    local under=("$@")
    ((${#under[@]} > 0)) || under=(env -i PATH="/usr/bin:/bin")
    start_group atspi-bus "${under[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" \
        /usr/libexec/at-spi-bus-launcher --launch-immediately
    retry_for 10 atspi_bus_up "${under[@]}" || fail "the AT-SPI bus did not start"
}

# A private session bus and AT-SPI bus on $display. Sets bus, home and session: the clean
# environment the program and its readers run in.
start_accessibility_buses() {
    start_session_bus
    home="$work/home"
    mkdir -p "$home"/{.config,.cache,runtime}
    chmod 700 "$home/runtime"
    session=(env -i PATH="/usr/bin:/bin" DISPLAY="$display" HOME="$home" LANG=C.UTF-8
        LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
        XDG_RUNTIME_DIR="$home/runtime" DBUS_SESSION_BUS_ADDRESS="$bus")
    start_atspi_bus "${session[@]}"
}

# Stops what was tracked so far, last first: the cleanup, or a benchmark between its settings.
stop_started() {
    local i pid
    for ((i = ${#tracked[@]} - 1; i >= 0; i--)); do
        pid="${tracked[i]#-}"
        # Only a child not yet reaped: a reaped one's pid may be another process's by now.
        if [[ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" == "$$" ]]; then
            if [[ "${tracked[i]}" == -* ]]; then stop_group "$pid"; else stop_tree "$pid"; fi
            wait "$pid" 2>/dev/null || true
        elif [[ "${tracked[i]}" == -* ]] && ! ps -p "$pid" >/dev/null; then
            # A group outlives its reaped leader; while it has a member, no new process gets
            # its number.
            stop_group "$pid"
        fi
    done
    tracked=()
}

show_logs() {
    local f
    for f in "$work"/*.log; do
        [[ -s "$f" ]] && { echo "---- $f"; tail -20 "$f"; }
    done
    return 0
}

cleanup() {
    local status=$?
    trap - EXIT
    trap '' PIPE  # with the reader gone, what is shown is lost, not the cleanup
    set +e  # a killed child's status must not stop the cleanup half-way
    if ((status != 0)); then
        declare -F diagnose >/dev/null && diagnose
        show_logs
    fi
    stop_started
    declare -F teardown >/dev/null && teardown
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# A reader gone (ctest stopped) would otherwise end the test at its next line, cleanup unrun.
trap 'exit 141' PIPE

# ---- window managers: i3 and sway for the size hints and floating; xfwm4 and fluxbox, which
# frame windows, for dialog placement and the screen reader

# Ends the test as skipped (ctest's SKIP_RETURN_CODE 77), with the reason.
skip() {
    echo "SKIP: $*"
    diagnose() { :; }
    show_logs() { :; }
    exit 77
}

# Starts i3 on $display, with no bar, and waits for its IPC socket; sets i3_socket.
start_i3() {
    command -v i3 >/dev/null || skip "i3 is not installed (Debian package i3-wm)"
    i3_socket="$work/i3.sock"
    printf '# i3 config file (v4)\nfont pango:DejaVu Sans 9\nipc-socket %s\n' "$i3_socket" \
        >"$work/i3.conf"
    DISPLAY="$display" i3 -c "$work/i3.conf" -a --shmlog-size=0 >"$work/i3.log" 2>&1 &
    track $!
    retry_for 15 i3-msg -s "$i3_socket" -t get_version >/dev/null 2>&1 || fail "i3 did not start"
}

# Starts sway headless as the unprivileged user nobody (sway refuses root), with the
# configuration file $1, as a user session would: its own HOME and XDG_RUNTIME_DIR, owned by
# that user. Sets sway_env, the environment a client of it runs in as that user, and
# sway_socket, its IPC socket.
# shellcheck disable=SC2034 # for the test that sourced this file
start_sway() {
    command -v sway >/dev/null || skip "sway is not installed"
    ((EUID == 0)) || skip "starting sway as another user needs root"
    # A user of the password database: the session bus looks its user up there.
    sway_uid="$(id -u nobody)" || skip "no user nobody to run sway as"
    local gid
    gid="$(id -g nobody)"
    chmod 711 "$work"  # the user's folders inside it, not its own contents
    mkdir -p "$work/sway-home" "$work/sway-runtime"
    chmod 700 "$work/sway-runtime"
    chown "$sway_uid:$gid" "$work/sway-home" "$work/sway-runtime"
    chmod 644 "$1"
    sway_env=(setpriv --reuid="$sway_uid" --regid="$gid" --clear-groups
        env -i PATH=/usr/bin:/bin HOME="$work/sway-home" LANG=C.UTF-8
        XDG_RUNTIME_DIR="$work/sway-runtime")
    start_group sway "${sway_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$1"
    retry_for 20 compgen -G "$work/sway-runtime/sway-ipc.*.sock" >/dev/null ||
        fail "sway made no IPC socket"
    sway_socket="$(compgen -G "$work/sway-runtime/sway-ipc.*.sock" | head -1)"
    retry_for 20 test -S "$work/sway-runtime/wayland-1" || fail "sway made no Wayland socket"
    sway_env+=(WAYLAND_DISPLAY=wayland-1)
}

# Whether a window manager has taken over $display: it names itself on the root window.
wm_running() {
    local check
    check="$(DISPLAY="$display" xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null)"
    [[ "$check" == *"window id # 0x"* ]]
}

# Whether a panel has taken its strip of $display: the work area no longer starts at the top.
panel_shown() {
    local area
    area="$(DISPLAY="$display" xprop -root -notype _NET_WORKAREA 2>/dev/null)"
    [[ "$area" =~ =\ [0-9]+,\ ([0-9]+), ]] && ((BASH_REMATCH[1] > 0))
}

# Starts window manager $1 (xfwm4, with Xfce's panel, or fluxbox, with its toolbar) on
# $display, in the clean session of start_accessibility_buses, and waits until it manages the
# screen; skips the test when one is not installed.
start_window_manager() {
    local name="$1" command
    case "$name" in
        xfwm4) command=(xfwm4 --compositor=off --replace) ;;  # its settings over the session bus
        fluxbox) command=(fluxbox -rc "$work/fluxbox-init") ;;
        *) fail "no such window manager in the tests: $name" ;;
    esac
    command -v "$name" >/dev/null || skip "$name is not installed (scripts/deps.sh test)"
    [[ "$name" == fluxbox ]] && : >"$work/fluxbox-init"
    start_group "$name" "${session[@]}" "${command[@]}"
    retry_for 20 wm_running || fail "$name did not take over the display"
    if [[ "$name" == xfwm4 ]]; then
        command -v xfce4-panel >/dev/null || skip "xfce4-panel is not installed (scripts/deps.sh test)"
        start_group xfce4-panel "${session[@]}" xfce4-panel
        retry_for 20 panel_shown || fail "Xfce's panel did not take its place"
    fi
}
