#!/usr/bin/env bash
# Runs widget test programs with no fonts but those of the given Debian packages, as on a fresh
# system that has only what the program's package pulls in (or that and a desktop's own fonts):
# for each set of packages, once with a fonts.conf of just their folders, once with the
# system's font rules (aliases, hinting) over the same folders.
# Usage: package_fonts_test.sh "PACKAGE..." ["PACKAGE..."]... -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
set -euo pipefail
sets=()
while (($# > 0)) && [[ "$1" != -- ]]; do
    sets+=("$1")
    shift
done
(($# > 1 && ${#sets[@]} > 0)) || {
    echo "usage: $0 \"PACKAGE...\"... -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]..." >&2
    exit 2
}

# shellcheck source-path=SCRIPTDIR source=../app/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../app/lib.sh" fonts

# Every folder the packages put font files in, in the order a scan of /usr/share/fonts
# meets them.
font_folders() {  # PACKAGE...
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            fail "font package $package is not installed"
    done
    mapfile -t folders < <(dpkg -L "$@" | grep -E '\.(otf|ttf|pfb|t1)$' |
        xargs -r -n1 dirname | LC_ALL=C sort -u)
    ((${#folders[@]} > 0)) || fail "the packages $* hold no font files"
}

write_fonts_conf() {  # FILE CACHE-DIR [EXTRA-XML]
    {
        echo '<?xml version="1.0"?>'
        echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
        echo '<fontconfig>'
        printf '  <dir>%s</dir>\n' "${folders[@]}"
        echo "  <cachedir>$2</cachedir>"
        [[ -n "${3:-}" ]] && echo "  $3"
        echo '</fontconfig>'
    } >"$1"
}

failures=0
run_programs() {  # ARGS with -- between programs
    local command=()
    for arg in "$@" --; do
        if [[ "$arg" == -- ]]; then
            if ((${#command[@]} > 0)); then
                "${command[@]}" || failures=$((failures + 1))
            fi
            command=()
        else
            command+=("$arg")
        fi
    done
}

for set in "${sets[@]}"; do
    read -r -a packages <<<"$set"
    font_folders "${packages[@]}"
    for rules in none system; do
        name="${set// /+}-$rules"
        conf="$work/fonts-$name.conf"
        extra=""
        [[ "$rules" == system ]] &&
            extra='<include ignore_missing="yes">/etc/fonts/conf.d</include>'
        write_fonts_conf "$conf" "$work/cache-$name" "$extra"
        export FONTCONFIG_FILE="$conf"
        # The set really is those packages' fonts and nothing else.
        while IFS= read -r file; do
            inside=0
            for folder in "${folders[@]}"; do [[ "$file" == "$folder"/* ]] && inside=1; done
            ((inside)) || fail "fontconfig still finds $file"
        done < <(fc-list --format='%{file}\n')
        echo "-- fonts of ${packages[*]} only, $rules rules: $(fc-list | wc -l) faces"
        run_programs "$@"
    done
done
((failures == 0)) || fail "$failures test runs failed"
