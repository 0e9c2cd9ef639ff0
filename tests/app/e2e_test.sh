#!/usr/bin/env bash
# Uses the real program in a real X window, as a person would: the About window's button, the
# main window, one save through the file dialog, and each way the program ends.
# Usage: e2e_test.sh PROGRAM CLOSE-WINDOW-HELPER DESIGN-POINTS DEFAULT-CFG ARTIFACT-DIR
set -euo pipefail

program="$1"
close_window="$2"  # sends WM_DELETE_WINDOW: the close box, as a window manager would press it
design_points="$3" # prints the buttons' centres from the design tables
default_cfg="$4"   # the file the defaults make
artifacts="$5"     # where a failure leaves its screenshot

readonly caption='^Zedevi COD$'
readonly dialog_title='^Save VAD Avived File$'
# The centres of "Enough Lets Go !", SAVE and EXIT in window pixels: about_go, save, exit.
eval "$("$design_points")"
readonly about_go save exit

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" e2e
app_pid=""
fresh=""        # the folder of the current run: start_program sets it
step="starting"

started="$EPOCHREALTIME"
log() { awk -v now="$EPOCHREALTIME" -v t0="$started" -v m="$*" 'BEGIN { printf "[%5.2fs] %s\n", now - t0, m }'; }

# What the cleanup shows of a failed run besides the logs: the windows and a screenshot.
diagnose() {
    echo "---- failed while: $step"
    if [[ -n "${DISPLAY:-}" ]]; then
        echo "---- windows"
        xwininfo -root -tree 2>&1 | grep -v 'has no name' | head -40 || true
        mkdir -p "$artifacts"
        if command -v import >/dev/null && import -window root "$artifacts/e2e-failure.png" 2>/dev/null; then
            echo "---- screenshot: $artifacts/e2e-failure.png"
        fi
    fi
    return 0
}

start_display() {
    step="starting Xvfb"
    start_xvfb
    export DISPLAY="$display"
    log "Xvfb on $DISPLAY"
}

# The session bus a desktop gives its programs. Without one libdbus would autolaunch a bus
# for the program and leave ~/.dbus/session-bus/ and $XDG_RUNTIME_DIR/dbus-1/ behind.
start_bus() {
    step="starting the session bus"
    start_session_bus
    log "session bus at $bus"
}

# Each run gets a fresh folder that holds its HOME and every XDG folder, so neither the file
# dialog's history nor any desktop setting leaks in, and whatever the run stores shows.
start_program() {
    local run="$1"
    step="starting the program ($run)"
    fresh="$work/fresh-$run"
    local home="$fresh/home"
    mkdir -p "$home" "$fresh/runtime"
    chmod 700 "$fresh/runtime"
    env -i PATH="/usr/bin:/bin" DISPLAY="$DISPLAY" HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" \
        XDG_RUNTIME_DIR="$fresh/runtime" DBUS_SESSION_BUS_ADDRESS="$bus" \
        QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        "$program" >"$work/app-$run.log" 2>&1 &
    app_pid=$!
    track "$app_pid"
}

# After the program ended: its fresh folder holds the two folders it was given and the files
# named (relative to HOME), nothing else. The program keeps nothing between runs.
expect_nothing_stored() {
    step="listing what the run left"
    local expected left
    expected="$(printf '%s\n' home runtime "${@/#/home/}" | sort)"
    left="$(cd "$fresh" && find . -mindepth 1 -printf '%P\n' | sort)"
    [[ "$left" == "$expected" ]] ||
        fail "the run left in its fresh HOME: $(comm -13 <(echo "$expected") <(echo "$left") | tr '\n' ' ')"
}

# Prints the one shown window whose title matches $1, other than $2; fails after $3 seconds.
shown_window() {
    local title="$1" other="${2:-}" seconds="${3:-15}" id
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
        for id in $(xdotool search --onlyvisible --name "$title" 2>/dev/null); do
            [[ "$id" != "$other" ]] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    fail "no window '$title' came up within ${seconds}s"
}

is_unmapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }

# No window manager runs: give the window the keyboard ourselves.
focus() { xdotool windowfocus --sync "$1"; }

# Clicks window $1 at X,Y $2.
click_at() { xdotool mousemove --window "$1" "${2%,*}" "${2#*,}" click 1; }

expect_end() {
    local what="$1" deadline=$((SECONDS + 10))
    step="waiting for the program to end after $what"
    while kill -0 "$app_pid" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program still runs 10s after $what"
        sleep 0.1
    done
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    ((status == 0)) || fail "the program ended with status $status after $what"
    log "ended after $what"
}

# Presses "Enough Lets Go !" and returns the main window; About stays, hidden.
go_to_main_window() {
    local about="$1" how="$2"
    step="pressing Enough Lets Go ! ($how)"
    if [[ "$how" == click ]]; then
        click_at "$about" "$about_go"
    else
        focus "$about"
        xdotool key "$how"
    fi
    local form
    form="$(shown_window "$caption" "$about")"
    retry_for 5 is_unmapped "$about" || fail "About still shows after its button"
    echo "$form"
}

check_saved_file() {
    local file="$1" host="$2"
    step="checking $file"
    [[ "$(wc -l <"$file")" -eq 113 ]] || fail "$file has $(wc -l <"$file") lines, not 113"
    [[ "$(grep -c $'\r$' "$file")" -eq 113 ]] || fail "$file has lines not ended by CR LF"
    [[ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" == 0d0a ]] ||
        fail "$file does not end with CR LF"
    [[ "$(sed -n 6p "$file")" == "set sv_hostname \"$host\""$'\r' ]] ||
        fail "line 6 is $(sed -n 6p "$file" | od -c | head -3)"
    [[ "$(sed -n 28p "$file")" == 'sv_maxrate "6016"'$'\r' ]] ||
        fail "line 28 is $(sed -n 28p "$file")"
    # Every other line is what the defaults make.
    diff <(sed '6d;28d' "$default_cfg") <(sed '6d;28d' "$file") >"$work/diff" ||
        fail "$file differs from the defaults beyond lines 6 and 28: $(head -5 "$work/diff")"
}

# The whole road: About, main window, new host name, Auto Rate, SAVE, file dialog, EXIT.
run_save_and_exit() {
    start_program save
    step="waiting for the About window"
    local about form dialog
    about="$(shown_window "$caption")"
    [[ "$(xwininfo -id "$about" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" == 312x284 ]] ||
        fail "About is not 312 x 284"
    log "About window $about"
    form="$(go_to_main_window "$about" click)"
    log "main window $form"

    step="editing the main window"
    focus "$form"
    local host="Road Test Server 7"
    xdotool key ctrl+a
    xdotool type --delay 15 "$host"
    xdotool key Tab Tab Tab space  # Text27, Text7, then Check23 (Auto Rate)
    click_at "$form" "$save"

    step="waiting for the save dialog"
    dialog="$(shown_window "$dialog_title" "" 15)"
    log "save dialog $dialog"
    local saved="$fresh/home/road.cfg"
    focus "$dialog"
    xdotool type --delay 15 "$fresh/home/road"
    xdotool key Return
    step="waiting for the saved file"
    retry_for 10 test -s "$saved" || fail "no $saved; in HOME: $(ls -A "$fresh/home")"
    retry_for 5 bash -c "! xdotool search --onlyvisible --name '$dialog_title' >/dev/null" ||
        fail "the save dialog stays open"
    # The writer closes the file before the dialog's caller gets control back.
    check_saved_file "$saved" "$host"
    log "saved file checked"

    step="pressing EXIT"
    click_at "$form" "$exit"
    expect_end "EXIT"
    expect_nothing_stored road.cfg
}

# After the button, the main window's close box ends the program; the hidden About does not
# keep it alive.
run_main_close_box() {
    start_program close-main
    step="waiting for the About window"
    local about form
    about="$(shown_window "$caption")"
    form="$(go_to_main_window "$about" Return)"
    step="closing the main window"
    "$close_window" "$form"
    expect_end "the main window's close box"
    expect_nothing_stored
}

# Closing About before its button ends the program without a main window.
run_about_close_box() {
    start_program close-about
    step="waiting for the About window"
    local about
    about="$(shown_window "$caption")"
    focus "$about"
    "$close_window" "$about"
    expect_end "About's close box"
    expect_nothing_stored
}

start_display
start_bus
run_save_and_exit
run_main_close_box
run_about_close_box
log "all passed"
