#!/usr/bin/env bash
# Installs the missing Debian packages of the named sets of scripts/packages.txt (run,
# package, test), or of every set without arguments. Idempotent. --list prints them instead.
#   scripts/deps.sh [--list] [SET...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Prints the packages of the sets given as arguments, or of all sets.
packages_of() {
    awk -v sets=" $* " '
        { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
        /^\[.*\]$/ { set = substr($0, 2, length($0) - 2); seen[set] = 1; next }
        $0 != "" && (sets == "  " || index(sets, " " set " ")) { print }
        END {
            n = split(sets, wanted, " ")
            for (i = 1; i <= n; i++) if (!(wanted[i] in seen)) {
                print "no set [" wanted[i] "] in packages.txt" > "/dev/stderr"; exit 1
            }
        }' "$here/packages.txt"
}

list=0
[[ "${1:-}" == --list ]] && { list=1; shift; }
names="$(packages_of "$@")"
mapfile -t wanted <<<"$names"
if ((list)); then
    printf '%s\n' "${wanted[@]}"
    exit 0
fi
missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# The game data's package enables a public game server; the tests run the engine themselves,
# offline. Keep a service of a package installed here from starting now or at boot.
services=()
[[ " ${missing[*]} " == *" openarena-server "* ]] && services+=(openarena-server.service)
policy=/usr/sbin/policy-rc.d
made_policy=0
if [[ ${#services[@]} -gt 0 && ! -e "$policy" ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    made_policy=1
fi
status=0
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" || status=$?
((made_policy)) && "${sudo[@]}" rm -f "$policy"
if [[ ${#services[@]} -gt 0 ]] && command -v systemctl >/dev/null; then
    "${sudo[@]}" systemctl disable --now "${services[@]}" >/dev/null 2>&1 || true
fi
exit "$status"
