#!/usr/bin/env bash
# The save under the faults a hostile user or a broken disk brings, counted: a full tmpfs, a
# file size limit, two saves at once, kill -9 during a save, a sticky folder, hard links, an
# ACL, a FIFO whose reader leaves, the longest names and paths. Needs root (mount, setpriv).
#   bench/save_faults.sh [PROBE]   (PROBE: a save_probe binary; default build/test/bench/...)
# A measurement: it reports, it never fails on a figure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
probe="$(realpath "${1:-$root/build/test/bench/save_probe}")"
[[ -x "$probe" ]] || { echo "no save_probe at $probe: build with ZCOD_BUILD_BENCH=ON" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "needs root: tmpfs mounts and a second user" >&2; exit 1; }
work="$(mktemp -d /tmp/save-faults.XXXXXX)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
# nobody's runtime folder, where an in-place rewrite keeps its copy of the old text when the
# file's folder takes no new file
mkdir "$work/run" && chown nobody "$work/run" && chmod 700 "$work/run"
nobody=(env XDG_RUNTIME_DIR="$work/run" setpriv --reuid=nobody --regid=nogroup --clear-groups)

bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }
holds() { [[ "$(cat "$1")" == "$(bytes "$2" "$3")" ]]; }
yesno() { "$@" && echo yes || echo no; }
# A file of nobody's in a folder of root's: nobody can write it but not replace it.
in_place() { rm -rf "$work/ip"; mkdir "$work/ip"; bytes "$1" o >"$work/ip/s.cfg"; chown nobody "$work/ip/s.cfg"; }

echo "full tmpfs, in place, 3000 old bytes, 8192 new:"
unshare -m bash -c "mount --make-rprivate /; mkdir $work/t; mount -t tmpfs -o size=64k none $work/t; chmod 755 $work/t
    head -c 3000 /dev/zero | tr '\\0' o >$work/t/s.cfg; chown nobody $work/t/s.cfg
    dd if=/dev/zero of=$work/t/fill bs=1k count=200 2>/dev/null
    ${nobody[*]} $probe $work/t/s.cfg 8192 n | cut -c1-4
    echo \"  size after \$(stat -c %s $work/t/s.cfg), old bytes kept: \$([[ \$(tr -d o <$work/t/s.cfg) == '' && \$(stat -c %s $work/t/s.cfg) == 3000 ]] && echo yes || echo no)\""

echo "RLIMIT_FSIZE 8 KB, in place, 3000 old bytes, 16384 new:"
in_place 3000
"${nobody[@]}" prlimit --fsize=8192 "$probe" "$work/ip/s.cfg" 16384 n | cut -c1-4
echo "  exit $?, size after $(stat -c %s "$work/ip/s.cfg"), old bytes kept: $(yesno holds "$work/ip/s.cfg" 3000 o)"

echo "two saves at once, in place, 200 rounds:"
broken=0
for _ in $(seq 200); do
    in_place 4000
    "${nobody[@]}" "$probe" "$work/ip/s.cfg" 5000 a >/dev/null &
    "${nobody[@]}" "$probe" "$work/ip/s.cfg" 3000 b >/dev/null &
    wait
    holds "$work/ip/s.cfg" 5000 a || holds "$work/ip/s.cfg" 3000 b || broken=$((broken + 1))
done
echo "  neither save complete: $broken/200"

echo "kill -9 during an in-place save of 4 MB, 100 runs:"
empty=0 broken=0 kept=0
for _ in $(seq 100); do
    in_place 4194304
    "${nobody[@]}" "$probe" "$work/ip/s.cfg" 4194304 n 1000 >/dev/null & pid=$!
    sleep "0.0$((RANDOM % 9 + 1))"; kill -9 $pid; wait $pid 2>/dev/null
    [[ $(stat -c %s "$work/ip/s.cfg") == 0 ]] && empty=$((empty + 1))
    if ! holds "$work/ip/s.cfg" 4194304 o && ! holds "$work/ip/s.cfg" 4194304 n; then
        broken=$((broken + 1))
        # the save's copy of the old text, in nobody's runtime folder
        for copy in "$work"/run/.zcod-*.old; do
            [[ -f "$copy" ]] && holds "$copy" 4194304 o && kept=$((kept + 1))
        done
    fi
    rm -f "$work"/run/.zcod-*
done
echo "  empty: $empty/100, neither old nor new: $broken/100, of those with a complete copy of the old: $kept"

echo "kill -9 during a save of 4 MB, 200 runs:"
rm -rf "$work/k"; mkdir "$work/k"; bytes 10 o >"$work/k/s.cfg"; left=0 kept=0
others() { find "$work/k" -mindepth 1 ! -name s.cfg | wc -l; }
for _ in $(seq 200); do
    "$probe" "$work/k/s.cfg" 4194304 n 1000 >/dev/null & pid=$!
    sleep "0.0$((RANDOM % 9 + 1))"; kill -9 $pid; wait $pid 2>/dev/null
    (($(others) > 0)) && left=$((left + 1))
    "$probe" "$work/k/s.cfg" 10 n >/dev/null
    (($(others) > 0)) && kept=$((kept + 1))
    find "$work/k" -mindepth 1 ! -name s.cfg -delete
done
echo "  a temporary file left: $left/200, still there after the next save: $kept/200"

echo "sticky folder 1777, root's file 0666, saved by nobody:"
rm -rf "$work/st"; mkdir "$work/st"; chmod 1777 "$work/st"; bytes 100 o >"$work/st/s.cfg"; chmod 666 "$work/st/s.cfg"
"${nobody[@]}" "$probe" "$work/st/s.cfg" 200 n | cut -c1-70
echo "  new bytes: $(yesno holds "$work/st/s.cfg" 200 n), entries: $(ls -A "$work/st" | tr '\n' ' ')"

echo "hard link, saved under one name:"
rm -rf "$work/hl"; mkdir "$work/hl"; bytes 100 o >"$work/hl/a.cfg"; ln "$work/hl/a.cfg" "$work/hl/b.cfg"
"$probe" "$work/hl/a.cfg" 200 n >/dev/null
echo "  other name new: $(yesno holds "$work/hl/b.cfg" 200 n), links: $(stat -c %h "$work/hl/a.cfg")"

echo "ACL: 0640 with user:nobody:rw, and user.note:"
rm -rf "$work/acl"; mkdir "$work/acl"; bytes 100 o >"$work/acl/s.cfg"; chmod 640 "$work/acl/s.cfg"
setfacl -m u:nobody:rw "$work/acl/s.cfg"; setfattr -n user.note -v kept "$work/acl/s.cfg"
echo "  before: $(stat -c %A "$work/acl/s.cfg") $(getfacl -pc "$work/acl/s.cfg" | tr '\n' ' ')"
"$probe" "$work/acl/s.cfg" 200 n >/dev/null
echo "  after:  $(stat -c %A "$work/acl/s.cfg") $(getfacl -pc "$work/acl/s.cfg" | tr '\n' ' ')user.note=$(getfattr --only-values -n user.note "$work/acl/s.cfg" 2>/dev/null)"

echo "FIFO whose reader leaves, SIGPIPE at its default:"
rm -rf "$work/ff"; mkdir "$work/ff"; mkfifo "$work/ff/p.cfg"
(exec 3<"$work/ff/p.cfg"; sleep 0.3) & sleep 0.1
bash -c "trap - PIPE; exec $probe $work/ff/p.cfg 1000000 n" | cut -c1-4; echo "  exit status ${PIPESTATUS[0]}"; wait

echo "RLIMIT_FSIZE 4 KB, 64 KB new, SIGXFSZ at its default:"
rm -rf "$work/fz"; mkdir "$work/fz"; bytes 3 o >"$work/fz/s.cfg"
prlimit --fsize=4096 "$probe" "$work/fz/s.cfg" 65536 n | cut -c1-4
echo "  exit status ${PIPESTATUS[0]}, entries: $(ls -A "$work/fz" | tr '\n' ' ')"

echo "longest names and paths:"
rm -rf "$work/ln"; mkdir "$work/ln"
for length in 241 242 255; do
    echo "  name of $length bytes: $("$probe" "$work/ln/$(bytes $length x)" 10 n | cut -c1-4)"
done
folder="$work/ln"
while ((${#folder} < 3900)); do folder="$folder/$(bytes 200 d)"; done
mkdir -p "$folder"
for length in 4081 4082 4095; do
    path="$folder/$(bytes $((length - ${#folder} - 1)) f)"
    echo "  path of ${#path} bytes: $("$probe" "$path" 10 n | cut -c1-4)"
done

# The fault tests count what each kill, swap and concurrent save did; run them a few times
# over and sum. FAULT_TEST may name a test binary built against another version of the save.
fault_test="${FAULT_TEST:-$root/build/test/tests/config/safe_file_fault_test}"
if [[ -x "$fault_test" ]]; then
    echo "fault tests, ${FAULT_REPEAT:-5} repeats:"
    "$fault_test" --gtest_repeat="${FAULT_REPEAT:-5}" 2>/dev/null | grep '^count: ' |
        awk '{n = split($NF, f, "/"); key = $0; sub(/ [0-9]+\/[0-9]+$/, "", key); sub(/^count: /, "", key)
              found[key] += f[1]; runs[key] += f[2]}
             END {for (k in found) printf "  %s: %d/%d\n", k, found[k], runs[k]}' | sort
fi
