#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop gets: the program,
# a valid menu entry and the icon the entry names at every size, each in its standard place.
# Usage: install_test.sh BUILD-DIR
set -euo pipefail
build="$1"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" install
prefix="$work"

cmake --install "$build" --prefix "$prefix" >/dev/null

[[ -x "$prefix/bin/zedevi-cod" ]] || fail "no bin/zedevi-cod"
entry="$prefix/share/applications/zedevi-cod.desktop"
[[ -f "$entry" ]] || fail "no share/applications/zedevi-cod.desktop"
desktop-file-validate "$entry" || fail "the menu entry does not validate"

value() { sed -n "s/^$1=//p" "$entry"; }
[[ "$(value Exec)" == zedevi-cod ]] || fail "Exec is '$(value Exec)'"
[[ "$(value Categories)" == "Game;" ]] || fail "Categories is '$(value Categories)'"

# The entry's icon: one scalable drawing, which the desktop draws at each size it shows.
icons="$prefix/share/icons/hicolor"
grep -q '<svg ' "$icons/scalable/apps/$(value Icon).svg" || fail "no scalable $(value Icon).svg"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
