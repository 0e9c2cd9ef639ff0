#!/usr/bin/env bash
# Start-up against the toolkit's floor for the same windows, run alternately on a private Xvfb.
# The floors are bench/reference_window (the splash's seven labels and its button in the same
# faces, sizes and places, in a window of the splash's size, and nothing else) and
# bench/reference_dialog (a bare program opening the same non-native save dialog). Settings:
#   none     no session bus: the toolkit's D-Bus client autolaunches one where dbus-launch
#            (Debian dbus-x11) is installed, else goes without; every run starts with none
#            running on its display;
#   session  a private D-Bus session bus, as on a desktop;
#   a11y     that bus with the accessibility bus running (at-spi-bus-launcher), as on a
#            desktop where a screen reader may be on: the toolkit's bridge connects to it.
# For each setting and locale, medians of RUNS alternating runs of
#   - wall clock to the first window mapped and to its first drawing (when a user sees more
#     than a blank), time on a CPU to the map, and peak memory at the map: tool, floor, ratio;
#   - the press of "Enough Lets Go !" to the main window mapped (XTest click): the tool, and
#     its ratio to the same figure of BASELINE_BUILD's tool, a build from before the change;
#   - the press of SAVE to the save dialog mapped, in an empty folder and in one of 20,000
#     files: the tool, the bare dialog program's press of its button, and their ratio;
# and once per setting, what one start of each program leaves running after it has ended.
# Under a locale whose Qt catalogue the tool loads (seen in its memory map), the floors load
# it too.
#   [RUNS=N] [BASELINE_BUILD=DIR] bench/startup_bench.sh [BUILD_DIR]
# BUILD_DIR: a build with -DZCOD_BUILD_BENCH=ON, Release for figures that mean something; by
# default the first of build/release-bench, build/release and build/test that has the
# binaries. RUNS defaults to 7 (about six minutes in all). STARTUP_BENCH_SETTINGS
# ("none session a11y") and STARTUP_BENCH_LOCALES ("C de_DE.UTF-8") pick; de_DE.UTF-8 is
# generated with localedef when the system lacks it. STARTUP_BENCH_PAIRS=DIR keeps the raw
# runs there. A benchmark: it reports, it never fails on a missed target.
set -euo pipefail
# The figures are computed with a decimal point: under the caller's de_DE, bash's printf, awk
# and sort -g would read "19.199" as no number or 19. The programs measured get their locale
# from the runs, not from here.
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

binaries=(app/zedevi-cod bench/reference_window bench/reference_dialog bench/map_notify_probe
    tests/app/design_points)
complete() { for binary in "${binaries[@]}"; do [[ -x "$1/$binary" ]] || return 1; done; }

build="${1:-}"
if [[ -z "$build" ]]; then
    for candidate in build/release-bench build/release build/test; do
        complete "$candidate" && { build="$candidate"; break; }
    done
    build="${build:-build/release-bench}"
fi
runs="${RUNS:-7}"
read -r -a settings <<<"${STARTUP_BENCH_SETTINGS:-none session a11y}"
read -r -a locales <<<"${STARTUP_BENCH_LOCALES:-C de_DE.UTF-8}"
readonly target_ratio=1.10
readonly folder_files=20000

complete "$build" || {
    echo "startup_bench: $build lacks ${binaries[*]}; build it with -DZCOD_BUILD_BENCH=ON" >&2
    exit 1
}
tool="$(realpath "$build/app/zedevi-cod")"
reference="$(realpath "$build/bench/reference_window")"
reference_dialog="$(realpath "$build/bench/reference_dialog")"
probe="$(realpath "$build/bench/map_notify_probe")"
baseline=""
if [[ -n "${BASELINE_BUILD:-}" ]]; then
    baseline="$(realpath "$BASELINE_BUILD/app/zedevi-cod")"
    [[ -x "$baseline" ]] || { echo "startup_bench: no $BASELINE_BUILD/app/zedevi-cod" >&2; exit 1; }
fi
# The centres of "Enough Lets Go !" and SAVE; the bare dialog's button fills its window.
eval "$("$build/tests/app/design_points")"
readonly about_go save reference_trigger=120,40

# shellcheck source=tests/app/lib.sh
source "$root/tests/app/lib.sh" bench
readonly tag="STARTUP_BENCH_TAG=$work"
display=""
bus=""
lang=C
locpath=""

# Ends what the runs left on the display, then the buses and the display.
stop_setting() {
    [[ -n "$display" ]] && end_leftovers ""
    stop_started
    display="" bus=""
}
# What the runs started outside the tracked groups.
teardown() { end_leftovers ""; }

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
    start_xvfb 1280x1024
    [[ "$setting" == none ]] && return 0
    start_session_bus "$work" env -i "$tag" PATH=/usr/bin:/bin DISPLAY="$display"
    [[ "$setting" == session ]] && return 0
    start_atspi_bus env -i "$tag" PATH=/usr/bin:/bin DISPLAY="$display" HOME="$work"
}

# The locale's data: the system's, or one generated into the bench's own LOCPATH.
prepare_locale() {
    lang="$1" locpath=""
    [[ "$lang" == C || "$lang" == POSIX ]] && return 0
    local normal
    normal="$(tr '[:upper:]' '[:lower:]' <<<"${lang/UTF-8/utf8}")"
    locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qxF "$normal" && return 0
    locpath="$work/locales"
    [[ -d "$locpath/$lang" ]] && return 0
    mkdir -p "$locpath"
    localedef -i "${lang%%.*}" -f "${lang#*.}" "$locpath/$lang" 2>/dev/null || [[ -d "$locpath/$lang" ]] ||
        { echo "startup_bench: localedef could not make $lang" >&2; exit 1; }
}

# The bench's own processes of the setting: the buses it started and what they run.
setting_processes() { display_processes "" | cut -d' ' -f1 | paste -s -d' '; }

# One program in a pinned environment, the locale's, and a fresh home.
run_program() {
    local home
    home="$(mktemp -d "$work/home.XXXXXX")"
    mkdir -p "$home/config" "$home/cache" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    env -i "$tag" PATH=/usr/bin:/bin DISPLAY="$display" LANG="$lang" HOME="$home" \
        ${locpath:+LOCPATH="$locpath"} \
        XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
        ${bus:+DBUS_SESSION_BUS_ADDRESS="$bus"} "$@"
    rm -rf "$home"
}

# Without a session bus every run must find none: end what the last one autolaunched.
run_probe() {
    run_program "$probe" --timeout 20 "$@"
    [[ -z "$bus" ]] && end_leftovers ""
    return 0
}

# The same, started in folder $1.
run_probe_in() {
    local folder="$1"
    shift
    (cd "$folder" && run_probe "$@")
}

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<" $2"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

verdict() {
    awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "target met" : "target missed" }'
}

# Starts $@ for a second, as a short session, and ends it by SIGTERM; meanwhile runs the
# command in $1 with the program's pid as its last argument.
while_running() {
    local check="$1" pid program
    shift
    run_program "$@" >/dev/null 2>&1 &
    pid=$!
    sleep 1.5
    program="$(pgrep -P "$pid" | head -1 || true)"
    [[ -n "$program" ]] && $check "$program"
    pkill -TERM -P "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# The name of each Qt catalogue the program has loaded (QTranslator maps its file).
qt_catalogues_of() {
    sed -n 's|.*/\(qt[a-z]*_[A-Za-z_]*\.qm\)$|\1|p' "/proc/$1/maps" 2>/dev/null | sort -u |
        paste -s -d' '
}

# What one start of a program leaves running once it has ended; $1: the setting's own pids.
leftovers_of() {
    local before="$1"
    shift
    while_running : "$@"
    sleep 0.5
    local left
    left="$(display_processes "$before" | cut -d' ' -f2 | sort | uniq -c |
        awk '{ printf "%s%s%s", sep, $2, ($1 > 1 ? " x" $1 : ""); sep = ", " }')"
    echo "${left:-nothing}"
    end_leftovers "$before"
}

# Alternates "$first" and "$second" (probe arguments, split on blanks) RUNS times, in folder
# $3, and writes each pair's two probe lines, first then second, to file $4. With no second,
# runs the first alone.
alternate() {
    local -a first second
    read -r -a first <<<"$1"
    read -r -a second <<<"$2"
    local folder="$3" out="$4" i a b
    : >"$out"
    run_probe_in "$folder" "${first[@]}" >/dev/null
    ((${#second[@]} == 0)) || run_probe_in "$folder" "${second[@]}" >/dev/null
    for ((i = 0; i < runs; i++)); do
        if ((${#second[@]} == 0)); then
            a="$(run_probe_in "$folder" "${first[@]}")" b=""
        elif ((i % 2 == 0)); then
            a="$(run_probe_in "$folder" "${first[@]}")"; b="$(run_probe_in "$folder" "${second[@]}")"
        else
            b="$(run_probe_in "$folder" "${second[@]}")"; a="$(run_probe_in "$folder" "${first[@]}")"
        fi
        echo "$a|$b" >>"$out"
    done
}

# Medians over a file of alternate(): of a field of the first, of the second, and of the ratio
# of the first's field $2 to the second's field $3.
median_first() { while IFS='|' read -r a _; do field "$2" "$a"; done <"$1" | median; }
median_second() { while IFS='|' read -r _ b; do field "$2" "$b"; done <"$1" | median; }
median_ratio() {
    while IFS='|' read -r a b; do
        awk -v x="$(field "$2" "$a")" -v y="$(field "$3" "$b")" 'BEGIN { print x / y }'
    done <"$1" | median
}

row() {
    printf '  %-34s %9.1f %-2s %9.1f %-2s %7.3f  %s\n' "$1" "$2" "$4" "$3" "$4" "$5" "$6"
}

# One measure of both: $1 caption, $2 unit, $3 file, $4 the first's field, $5 the second's.
compare() {
    local ratio
    ratio="$(median_ratio "$3" "$4" "$5")"
    row "$1" "$(median_first "$3" "$4")" "$(median_second "$3" "$5")" "$2" "$ratio" \
        "$(verdict "$ratio" "$target_ratio")"
}

bench_locale() {
    local setting="$1"
    prepare_locale "$2"
    local catalogues floor_options=""
    catalogues="$(while_running qt_catalogues_of "$tool")"
    [[ -n "$catalogues" ]] && floor_options=--qt-translations
    local out="$work/$setting-$lang"
    mkdir -p "$out"

    alternate "--cpu $tool" "--cpu $reference $floor_options" "$work" "$out/start"
    alternate "--click $about_go $tool" "${baseline:+--click $about_go $baseline}" "$work" \
        "$out/button"
    local folder
    for folder in empty files; do
        alternate "--click $about_go --click $save $tool" \
            "--click $reference_trigger $reference_dialog $floor_options" \
            "$work/$folder" "$out/dialog-$folder"
    done
    [[ -n "${STARTUP_BENCH_PAIRS:-}" ]] &&
        mkdir -p "$STARTUP_BENCH_PAIRS/$setting-$lang" && cp "$out"/* "$STARTUP_BENCH_PAIRS/$setting-$lang/"

    echo "setting $setting, LANG=$lang${locpath:+ (LOCPATH=$locpath)}: medians of $runs" \
        "alternating runs; Qt catalogues the tool loads: ${catalogues:-none}" \
        "(the floors load ${catalogues:+the same}${catalogues:-none})"
    printf '  %-34s %12s %12s %7s\n' "" tool floor ratio
    compare "wall clock to the window mapped" ms "$out/start" ms ms
    compare "wall clock to its first drawing" ms "$out/start" frame_ms frame_ms
    compare "time on a CPU to the map" ms "$out/start" cpu_ms cpu_ms
    compare "peak memory at the map" kB "$out/start" vmhwm_kb vmhwm_kb
    if [[ -n "$baseline" ]]; then
        printf '  %-34s %12s %12s %7s\n' "" tool baseline ratio
        compare '"Enough Lets Go !" to main mapped' ms "$out/button" click_ms click_ms
    else
        printf '  %-34s %9.1f ms   (no BASELINE_BUILD to compare with)\n' \
            '"Enough Lets Go !" to main mapped' "$(median_first "$out/button" click_ms)"
    fi
    printf '  %-34s %12s %12s %7s\n' "" tool "bare dialog" ratio
    compare "SAVE to dialog mapped, empty folder" ms "$out/dialog-empty" click2_ms click_ms
    compare "SAVE to dialog mapped, $folder_files files" ms "$out/dialog-files" click2_ms click_ms
}

bench_setting() {
    local setting="$1"
    start_setting "$setting"
    echo "== setting $setting: Xvfb $display, session bus: ${bus:-none}"
    local locale_name
    for locale_name in "${locales[@]}"; do bench_locale "$setting" "$locale_name"; done
    local own tool_left reference_left
    own="$(setting_processes)"
    tool_left="$(leftovers_of "$own" "$tool")"
    reference_left="$(leftovers_of "$own" "$reference")"
    echo "  left running after one start: tool: $tool_left; floor: $reference_left"
    stop_setting
}

mkdir -p "$work/empty" "$work/files"
(cd "$work/files" && seq -f 'server%05g.cfg' 1 "$folder_files" | xargs touch)

autolaunch="no dbus-launch, so a start without a bus goes without"
command -v dbus-launch >/dev/null && autolaunch="dbus-launch autolaunches a bus where none is given"
echo "startup benchmark: $build${baseline:+ against baseline $baseline}; target: at most" \
    "$target_ratio x; $autolaunch; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for setting in "${settings[@]}"; do bench_setting "$setting"; done
