#!/usr/bin/env bash
# Start-up to the first window and peak memory at that moment: the tool against a bare Qt
# window of the same size, run alternately on a private Xvfb.
#   bench/startup_bench.sh [BUILD_DIR] [PAIRS]
# BUILD_DIR must hold app/zedevi-cod, bench/reference_window and bench/map_notify_probe (a
# build with ZCOD_BUILD_BENCH=ON, Release for figures that mean something); by default the
# first of build/release and build/test that does. STARTUP_BENCH_PAIRS=FILE keeps the raw
# pairs. STARTUP_BENCH_SESSION_BUS=1 runs both programs on a private D-Bus session bus, as on a
# desktop, where the toolkit's accessibility bridge finds a bus instead of failing to reach one.
# A benchmark: it reports, it never fails on a missed target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

binaries=(app/zedevi-cod bench/reference_window bench/map_notify_probe)
complete() { for binary in "${binaries[@]}"; do [[ -x "$1/$binary" ]] || return 1; done; }

build="${1:-}"
if [[ -z "$build" ]]; then
    for candidate in build/release build/test; do
        complete "$candidate" && { build="$candidate"; break; }
    done
    build="${build:-build/release}"
fi
pairs="${2:-15}"
target_ratio=1.15

complete "$build" || {
    echo "startup_bench: $build lacks ${binaries[*]}; build it with -DZCOD_BUILD_BENCH=ON" >&2
    exit 1
}
tool="$build/app/zedevi-cod"
reference="$build/bench/reference_window"
probe="$build/bench/map_notify_probe"

work="$(mktemp -d)"
xvfb_pid=""
bus_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts connections.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/displayfd" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 10 display <"$work/displayfd" || true
[[ -n "$display" ]] || { echo "startup_bench: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

bus=()
if [[ "${STARTUP_BENCH_SESSION_BUS:-0}" == 1 ]]; then
    read -r bus_address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d' ')
    bus=(DBUS_SESSION_BUS_ADDRESS="$bus_address")
fi

# One run in a pinned environment and a fresh home; prints "ms=... vmhwm_kb=... cpu_ms=...".
run_once() {
    local program="$1" home
    home="$(mktemp -d "$work/home.XXXXXX")"
    mkdir -p "$home/config" "$home/cache" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    env -i PATH=/usr/bin:/bin DISPLAY=":$display" LANG=C.UTF-8 HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb "${bus[@]}" \
        "$probe" --timeout 20 --cpu "$program"
    rm -rf "$home"
}

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm the page cache for both, then alternate the order pair by pair against drift.
run_once "$tool" >/dev/null
run_once "$reference" >/dev/null
: >"$work/pairs"
for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
        t="$(run_once "$tool")"; r="$(run_once "$reference")"
    else
        r="$(run_once "$reference")"; t="$(run_once "$tool")"
    fi
    echo "$(field ' ms' <<<" $t") $(field vmhwm_kb <<<"$t") $(field cpu_ms <<<"$t")" \
        "$(field ' ms' <<<" $r") $(field vmhwm_kb <<<"$r") $(field cpu_ms <<<"$r")" >>"$work/pairs"
done

# Columns of a pair: tool ms, kB, CPU ms, then the same for the reference.
median_of() { awk -v c="$1" '{ print $c }' "$work/pairs" | median; }
median_ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/pairs" | median; }
tool_ms="$(median_of 1)"
tool_kb="$(median_of 2)"
tool_cpu="$(median_of 3)"
ref_ms="$(median_of 4)"
ref_kb="$(median_of 5)"
ref_cpu="$(median_of 6)"
ratio_ms="$(median_ratio 1 4)"
ratio_kb="$(median_ratio 2 5)"
ratio_cpu="$(median_ratio 3 6)"

[[ -n "${STARTUP_BENCH_PAIRS:-}" ]] && cp "$work/pairs" "$STARTUP_BENCH_PAIRS"

verdict() { awk -v r="$1" -v t="$target_ratio" 'BEGIN { print (r <= t) ? "target met" : "target missed" }'; }

echo "startup benchmark: $pairs pairs, $build, Xvfb :$display, session bus: ${bus_address:-none}"
printf '  first window   tool %8.1f ms    reference %8.1f ms    median ratio %.3f\n' \
    "$tool_ms" "$ref_ms" "$ratio_ms"
printf '  peak memory    tool %8.0f kB    reference %8.0f kB    median ratio %.3f\n' \
    "$tool_kb" "$ref_kb" "$ratio_kb"
printf '  on a CPU       tool %8.1f ms    reference %8.1f ms    median ratio %.3f\n' \
    "$tool_cpu" "$ref_cpu" "$ratio_cpu"
echo "  start-up time (at most ${target_ratio} x reference): $(verdict "$ratio_ms")"
echo "  peak memory   (at most ${target_ratio} x reference): $(verdict "$ratio_kb")"
