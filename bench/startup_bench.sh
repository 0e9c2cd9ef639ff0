#!/usr/bin/env bash
# Start-up to the first window and peak memory at that moment: the tool against a bare Qt
# window of the same size, run alternately on a private Xvfb, in three settings:
#   none     no session bus: the toolkit's D-Bus client autolaunches one (dbus-launch), so
#            every run starts with none running on its display;
#   session  a private D-Bus session bus, as on a desktop;
#   a11y     that bus with the accessibility bus running (at-spi-bus-launcher), as on a
#            desktop where a screen reader may be on: the toolkit's bridge connects to it.
# Both to the window mapped and to its first drawing, when a user sees more than a blank.
# Then, per setting, the press of "Enough Lets Go !" to the main window (XTest click), and
# what one start of each program leaves running after it has ended.
#   bench/startup_bench.sh [BUILD_DIR] [PAIRS]
# BUILD_DIR must hold app/zedevi-cod, bench/reference_window and bench/map_notify_probe (a
# build with ZCOD_BUILD_BENCH=ON, Release for figures that mean something); by default the
# first of build/release-bench, build/release and build/test that does. PAIRS defaults to 21.
# STARTUP_BENCH_SETTINGS="none session a11y" picks settings; STARTUP_BENCH_PAIRS=DIR keeps the
# raw pairs there, one file per setting. A benchmark: it reports, it never fails on a missed
# target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

binaries=(app/zedevi-cod bench/reference_window bench/map_notify_probe)
complete() { for binary in "${binaries[@]}"; do [[ -x "$1/$binary" ]] || return 1; done; }

build="${1:-}"
if [[ -z "$build" ]]; then
    for candidate in build/release-bench build/release build/test; do
        complete "$candidate" && { build="$candidate"; break; }
    done
    build="${build:-build/release}"
fi
pairs="${2:-21}"
read -r -a settings <<<"${STARTUP_BENCH_SETTINGS:-none session a11y}"
readonly target_ratio=1.10 target_click_ms=8
# Centre of "Enough Lets Go !" in window pixels (twips / 15).
readonly about_go=152,264
readonly spi_launcher=/usr/libexec/at-spi-bus-launcher

complete "$build" || {
    echo "startup_bench: $build lacks ${binaries[*]}; build it with -DZCOD_BUILD_BENCH=ON" >&2
    exit 1
}
tool="$build/app/zedevi-cod"
reference="$build/bench/reference_window"
probe="$build/bench/map_notify_probe"

work="$(mktemp -d)"
readonly tag="STARTUP_BENCH_TAG=$work"
xvfb_pid=""
bus_pid=""
spi_pid=""
display=""
bus_address=""

stop_setting() {
    [[ -n "$spi_pid" ]] && kill "$spi_pid" 2>/dev/null && wait "$spi_pid" 2>/dev/null
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
    [[ -n "$display" ]] && end_leftovers ""
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    spi_pid="" bus_pid="" xvfb_pid="" display="" bus_address=""
    return 0
}
trap 'stop_setting; rm -rf "$work"' EXIT

# Every process the bench starts, and whatever those start in turn, carries this tag in its
# environment; no other process on the machine does. Prints "pid name" lines, minus the pids
# in $1.
display_processes() {
    local keep=" $1 " file pid
    for file in $(grep -lzxF "$tag" /proc/[0-9]*/environ 2>/dev/null || true); do
        pid="${file#/proc/}" pid="${pid%/environ}"
        [[ "$keep" == *" $pid "* || "$pid" == "$$" || "$pid" == "$BASHPID" ]] && continue
        # An ended process that nobody has reaped yet is no longer running.
        [[ "$(cut -d')' -f2 "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f2)" == Z ]] && continue
        echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
    done
}

# Ends what the runs left running on this display, all but the pids in $1.
end_leftovers() {
    local pid
    for pid in $(display_processes "$1" | cut -d' ' -f1); do kill "$pid" 2>/dev/null || true; done
}

start_setting() {
    local setting="$1"
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/displayfd" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 10 display <"$work/displayfd" || true
    rm -f "$work/displayfd"
    [[ -n "$display" ]] || { echo "startup_bench: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    [[ "$setting" == none ]] && return 0
    read -r bus_address bus_pid < <(env "$tag" DISPLAY=":$display" dbus-daemon --session --fork \
        --print-address=1 --print-pid=1 | paste -s -d' ')
    [[ "$setting" == session ]] && return 0
    env -i "$tag" PATH=/usr/bin:/bin DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS="$bus_address" \
        HOME="$work" "$spi_launcher" --launch-immediately >/dev/null 2>&1 &
    spi_pid=$!
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        DISPLAY=":$display" xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix: && return 0
        sleep 0.05
    done
    echo "startup_bench: at-spi-bus-launcher did not publish its bus" >&2
    exit 1
}

# The bench's own processes of the setting: the buses it started and what they run.
setting_processes() { display_processes "" | cut -d' ' -f1 | paste -s -d' '; }

# One program in a pinned environment and a fresh home.
run_program() {
    local home
    home="$(mktemp -d "$work/home.XXXXXX")"
    mkdir -p "$home/config" "$home/cache" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    env -i "$tag" PATH=/usr/bin:/bin DISPLAY=":$display" LANG=C.UTF-8 HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
        ${bus_address:+DBUS_SESSION_BUS_ADDRESS="$bus_address"} "$@"
    rm -rf "$home"
}

# Without a session bus every run must find none: end what the last one autolaunched.
run_probe() {
    run_program "$probe" --timeout 20 "$@"
    [[ -z "$bus_address" ]] && end_leftovers ""
    return 0
}

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

# The columns of one run in a pair: mapped, peak kB, CPU, first drawn.
columns() {
    echo "$(field ' ms' <<<" $1") $(field vmhwm_kb <<<"$1") $(field cpu_ms <<<"$1")" \
        "$(field frame_ms <<<"$1")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

verdict() {
    awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "target met" : "target missed" }'
}

# What one start of $1 leaves running once it has ended: it runs for a second, as a short
# session, and ends by SIGTERM.
leftovers_of() {
    local before="$1" program="$2" pid
    run_program "$program" >/dev/null 2>&1 &
    pid=$!
    sleep 1.5
    pkill -TERM -P "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sleep 0.5
    local left
    left="$(display_processes "$before" | cut -d' ' -f2 | sort | uniq -c |
        awk '{ printf "%s%s%s", sep, $2, ($1 > 1 ? " x" $1 : ""); sep = ", " }')"
    echo "${left:-nothing}"
    end_leftovers "$before"
}

bench_setting() {
    local setting="$1"
    start_setting "$setting"
    local own
    own="$(setting_processes)"
    local tool_left reference_left
    tool_left="$(leftovers_of "$own" "$tool")"
    reference_left="$(leftovers_of "$own" "$reference")"

    # Warm the page cache for both, then alternate the order pair by pair against drift.
    run_probe "$tool" >/dev/null
    run_probe "$reference" >/dev/null
    local pairs_file="$work/pairs-$setting" i t r
    : >"$pairs_file"
    for ((i = 0; i < pairs; i++)); do
        if ((i % 2 == 0)); then
            t="$(run_probe --cpu "$tool")"; r="$(run_probe --cpu "$reference")"
        else
            r="$(run_probe --cpu "$reference")"; t="$(run_probe --cpu "$tool")"
        fi
        echo "$(columns "$t") $(columns "$r")" >>"$pairs_file"
    done
    : >"$work/clicks-$setting"
    for ((i = 0; i < pairs; i++)); do
        t="$(run_probe --click "$about_go" "$tool")"
        echo "$(field click_ms <<<"$t") $(field click_frame_ms <<<"$t")" >>"$work/clicks-$setting"
    done

    # Columns of a pair: tool mapped ms, kB, CPU ms, drawn ms, then the same for the reference.
    median_of() { awk -v c="$1" '{ print $c }' "$pairs_file" | median; }
    median_ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$pairs_file" | median; }
    local ratio_ms ratio_kb ratio_cpu ratio_frame click_ms click_frame_ms
    ratio_ms="$(median_ratio 1 5)"
    ratio_kb="$(median_ratio 2 6)"
    ratio_cpu="$(median_ratio 3 7)"
    ratio_frame="$(median_ratio 4 8)"
    click_ms="$(awk '{ print $1 }' "$work/clicks-$setting" | median)"
    click_frame_ms="$(awk '{ print $2 }' "$work/clicks-$setting" | median)"

    if [[ -n "${STARTUP_BENCH_PAIRS:-}" ]]; then
        mkdir -p "$STARTUP_BENCH_PAIRS"
        cp "$pairs_file" "$work/clicks-$setting" "$STARTUP_BENCH_PAIRS/"
    fi

    echo "setting $setting: $pairs pairs, Xvfb :$display, session bus: ${bus_address:-none}"
    printf '  wall clock to mapped  tool %6.1f ms  reference %6.1f ms  median ratio %.3f  %s\n' \
        "$(median_of 1)" "$(median_of 5)" "$ratio_ms" "$(verdict "$ratio_ms" "$target_ratio")"
    printf '  wall clock to drawn   tool %6.1f ms  reference %6.1f ms  median ratio %.3f\n' \
        "$(median_of 4)" "$(median_of 8)" "$ratio_frame"
    printf '  on a CPU (to mapped)  tool %6.1f ms  reference %6.1f ms  median ratio %.3f\n' \
        "$(median_of 3)" "$(median_of 7)" "$ratio_cpu"
    printf '  peak memory (mapped)  tool %6.0f kB  reference %6.0f kB  median ratio %.3f  %s\n' \
        "$(median_of 2)" "$(median_of 6)" "$ratio_kb" "$(verdict "$ratio_kb" "$target_ratio")"
    printf '  "Enough Lets Go !" to the main window: mapped %.1f ms, drawn %.1f ms (median of %d)  %s\n' \
        "$click_ms" "$click_frame_ms" "$pairs" "$(verdict "$click_ms" "$target_click_ms")"
    echo "  left running after one start: tool: $tool_left; reference: $reference_left"
    stop_setting
}

echo "startup benchmark: $build; targets: wall clock and peak memory at most $target_ratio x" \
    "the bare Qt window, the button at most $target_click_ms ms; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for setting in "${settings[@]}"; do bench_setting "$setting"; done
