#!/usr/bin/env bash
# The save under the faults a hostile user or a broken disk brings, counted: each way a save
# writes (replace by rename, in place within one page, refused when larger), a full tmpfs, a
# file size limit, two saves at once, kill -9 during a save, a sticky folder, hard links, an
# ACL, a FIFO whose reader leaves, the longest names and paths; then the fault tests' own
# counts (kills after every call, two sshfs machines, a spy, a team folder) summed over repeats.
# A refused save is counted as refused, apart from a saved one and a damaged file. Needs root
# (mount, setpriv).
#   bench/save_faults.sh [SAVE_ONCE]   (default build/test/tests/config/save_once)
#   FAULT_TESTS: fault test binaries to sum (default this build's); FAULT_REPEAT: repeats (5).
# A measurement: it reports, it never fails on a figure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
save_once="$(realpath "${1:-$root/build/test/tests/config/save_once}")"
[[ -x "$save_once" ]] || { echo "no save_once at $save_once: build the tests" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "needs root: tmpfs mounts and a second user" >&2; exit 1; }
nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# shellcheck source=tests/app/lib.sh
source "$root/tests/app/lib.sh" save-faults  # $work, removed on every way out
chmod 755 "$work"  # nobody saves in it

# SIZE bytes of whole CR LF comment lines of CHAR, as a config file is whole lines.
text() {
    awk -v n="$1" -v c="$2" 'BEGIN {
        ORS = ""; line = "//"; for (i = 0; i < 36; i++) line = line c; line = line "\r\n"
        while (n >= 44 || n == 40) { print line; n -= 40 }
        if (n >= 4) { print "//"; for (i = 0; i < n - 4; i++) print c; print "\r\n" }
        if (n == 2) print "\r\n" }'
}
# The source file of SIZE bytes of CHAR, made once.
src() {
    local file="$work/src-$1-$2"
    [[ -e "$file" ]] || { text "$1" "$2" >"$file"; chmod 644 "$file"; }
    echo "$file"
}
holds() { cmp -s "$1" "$(src "$2" "$3")"; }
yesno() { "$@" && echo yes || echo no; }
# saved, or refused with the first words of the reason.
outcome() { local why; why="$("$@")" && echo saved || echo "refused: ${why:0:60}"; }
# A file of nobody's in a folder of root's: nobody can write it but not replace it.
in_place() { rm -rf "$work/ip"; mkdir "$work/ip"; text "$1" o >"$work/ip/s.cfg"; chown nobody "$work/ip/s.cfg"; }
# A file of root's alone in its folder: replaced by rename.
replaced() { rm -rf "$work/rp"; mkdir "$work/rp"; text "$1" o >"$work/rp/s.cfg"; }

# Counts N saves of NEW bytes over OLD by the given setup: saved, refused, and those that left
# neither text.
ways() {
    local what=$1 setup=$2 file=$3 old=$4 new=$5 n=$6 saved=0 refused=0 broken=0
    shift 6
    for _ in $(seq "$n"); do
        "$setup" "$old"
        if "$@" "$save_once" "$file" "$(src "$new" n)" >/dev/null; then saved=$((saved + 1)); else refused=$((refused + 1)); fi
        holds "$file" "$old" o || holds "$file" "$new" n || broken=$((broken + 1))
    done
    echo "  $what, $old -> $new bytes: saved $saved/$n, refused $refused/$n, neither text $broken/$n"
}

echo "each way, 100 saves:"
ways "replaced" replaced "$work/rp/s.cfg" 3000 2000 100
ways "in place within one page" in_place "$work/ip/s.cfg" 3000 2000 100 "${nobody[@]}"
ways "in place, larger than a page" in_place "$work/ip/s.cfg" 96000 40000 100 "${nobody[@]}"

echo "full tmpfs, in place, 3000 old bytes, 3500 new:"
unshare -m bash -c "mount --make-rprivate /; mkdir $work/t; mount -t tmpfs -o size=64k none $work/t; chmod 755 $work/t
    cp $(src 3000 o) $work/t/s.cfg; chown nobody $work/t/s.cfg
    dd if=/dev/zero of=$work/t/fill bs=1k count=200 2>/dev/null
    ${nobody[*]} $save_once $work/t/s.cfg $(src 3500 n) >/dev/null && echo '  saved' || echo '  refused'
    echo \"  size after \$(stat -c %s $work/t/s.cfg), old or new text: \$(cmp -s $work/t/s.cfg $(src 3000 o) || cmp -s $work/t/s.cfg $(src 3500 n) && echo yes || echo no)\""

echo "RLIMIT_FSIZE 2 KB, in place, 3000 old bytes, 3500 new:"
in_place 3000
echo "  $(outcome "${nobody[@]}" prlimit --fsize=2048 "$save_once" "$work/ip/s.cfg" "$(src 3500 n)")"
echo "  size after $(stat -c %s "$work/ip/s.cfg"), old bytes kept: $(yesno holds "$work/ip/s.cfg" 3000 o)"

echo "two saves at once, in place within one page, 200 rounds:"
broken=0
for _ in $(seq 200); do
    in_place 3000
    "${nobody[@]}" "$save_once" "$work/ip/s.cfg" "$(src 3500 a)" >/dev/null &
    "${nobody[@]}" "$save_once" "$work/ip/s.cfg" "$(src 2000 b)" >/dev/null &
    wait
    holds "$work/ip/s.cfg" 3500 a || holds "$work/ip/s.cfg" 2000 b || broken=$((broken + 1))
done
echo "  neither save complete: $broken/200"

echo "kill -9 during a save of 4 MB, 200 runs:"
rm -rf "$work/k"; mkdir "$work/k"; text 10 o >"$work/k/s.cfg"; left=0 kept=0
others() { find "$work/k" -mindepth 1 ! -name s.cfg -printf . | wc -c; }
for _ in $(seq 200); do
    "$save_once" "$work/k/s.cfg" "$(src 4194304 n)" 1000 >/dev/null & pid=$!
    sleep "0.0$((RANDOM % 9 + 1))"; kill -9 $pid; wait $pid 2>/dev/null
    (($(others) > 0)) && left=$((left + 1))
    "$save_once" "$work/k/s.cfg" "$(src 10 n)" >/dev/null
    (($(others) > 0)) && kept=$((kept + 1))
    find "$work/k" -mindepth 1 ! -name s.cfg -delete
done
echo "  a temporary file left: $left/200, still there after the next save: $kept/200"

echo "sticky folder 1777, root's file 0666, saved by nobody:"
rm -rf "$work/st"; mkdir "$work/st"; chmod 1777 "$work/st"; text 100 o >"$work/st/s.cfg"; chmod 666 "$work/st/s.cfg"
echo "  $(outcome "${nobody[@]}" "$save_once" "$work/st/s.cfg" "$(src 200 n)")"
echo "  new bytes: $(yesno holds "$work/st/s.cfg" 200 n), entries: $(ls -A "$work/st" | tr '\n' ' ')"

echo "hard link, saved under one name:"
rm -rf "$work/hl"; mkdir "$work/hl"; text 100 o >"$work/hl/a.cfg"; ln "$work/hl/a.cfg" "$work/hl/b.cfg"
echo "  $(outcome "$save_once" "$work/hl/a.cfg" "$(src 200 n)")"
echo "  other name new: $(yesno holds "$work/hl/b.cfg" 200 n), links: $(stat -c %h "$work/hl/a.cfg")"

echo "ACL: 0640 with user:nobody:rw, and user.note:"
rm -rf "$work/acl"; mkdir "$work/acl"; text 100 o >"$work/acl/s.cfg"; chmod 640 "$work/acl/s.cfg"
setfacl -m u:nobody:rw "$work/acl/s.cfg"; setfattr -n user.note -v kept "$work/acl/s.cfg"
echo "  before: $(stat -c %A "$work/acl/s.cfg") $(getfacl -pc "$work/acl/s.cfg" | tr '\n' ' ')"
"$save_once" "$work/acl/s.cfg" "$(src 200 n)" >/dev/null
echo "  after:  $(stat -c %A "$work/acl/s.cfg") $(getfacl -pc "$work/acl/s.cfg" | tr '\n' ' ')user.note=$(getfattr --only-values -n user.note "$work/acl/s.cfg" 2>/dev/null)"

echo "FIFO whose reader leaves, SIGPIPE at its default:"
rm -rf "$work/ff"; mkdir "$work/ff"; mkfifo "$work/ff/p.cfg"
(exec 3<"$work/ff/p.cfg"; sleep 0.3) & sleep 0.1
bash -c "trap - PIPE; exec $save_once $work/ff/p.cfg $(src 1000000 n)" >/dev/null; echo "  exit status $?"; wait

echo "RLIMIT_FSIZE 4 KB, 64 KB new, SIGXFSZ at its default:"
rm -rf "$work/fz"; mkdir "$work/fz"; text 4 o >"$work/fz/s.cfg"
prlimit --fsize=4096 "$save_once" "$work/fz/s.cfg" "$(src 65536 n)" >/dev/null
echo "  exit status $?, entries: $(ls -A "$work/fz" | tr '\n' ' ')"

echo "longest names and paths:"
rm -rf "$work/ln"; mkdir "$work/ln"
name() { head -c "$1" /dev/zero | tr '\0' "$2"; }
for length in 241 242 255; do
    echo "  name of $length bytes: $(outcome "$save_once" "$work/ln/$(name "$length" x)" "$(src 10 n)")"
done
folder="$work/ln"
while ((${#folder} < 3900)); do folder="$folder/$(name 200 d)"; done
mkdir -p "$folder"
for length in 4081 4082 4095; do
    path="$folder/$(name $((length - ${#folder} - 1)) f)"
    echo "  path of ${#path} bytes: $(outcome "$save_once" "$path" "$(src 10 n)")"
done

# The save's tests count what each kill, machine, spy and concurrent save did; run them a few
# times over and sum. FAULT_TESTS may name test binaries built against another version.
tests_dir="$root/build/test/tests/config"
default_tests="$tests_dir/save_old_or_new_test $tests_dir/save_others_files_test"
default_tests+=" $tests_dir/save_shared_folders_test"
read -ra fault_tests <<<"${FAULT_TESTS:-$default_tests}"
echo "fault tests, ${FAULT_REPEAT:-5} repeats:"
for fault_test in "${fault_tests[@]}"; do
    [[ -x "$fault_test" ]] || { echo "  no $fault_test"; continue; }
    "$fault_test" --gtest_repeat="${FAULT_REPEAT:-5}" 2>/dev/null | grep '^count: '
done | awk '{n = split($NF, f, "/"); key = $0; sub(/ [0-9]+\/[0-9]+$/, "", key); sub(/^count: /, "", key)
            found[key] += f[1]; runs[key] += f[2]}
            END {for (k in found) printf "  %s: %d/%d\n", k, found[k], runs[k]}' | sort
