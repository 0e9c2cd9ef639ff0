#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it as a distribution would:
# its files, its Depends, lintian, the menu entry and AppStream validators, and that the
# program unpacked from it starts and shows its window.
# Usage: package_test.sh SOURCE-DIR BUILD-DIR VERSION
set -euo pipefail
source_dir="$1"
build="$2"   # kept between runs, so a rerun only rebuilds what changed
version="$3"

readonly deb_name="zedevi-cod_${version}_amd64.deb"
readonly wanted_depends=(libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6
    fonts-urw-base35 fonts-liberation2 qt6-wayland)

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" package

# Four jobs: ctest runs other tests beside this one.
ZCOD_JOBS=4 "$source_dir/scripts/package.sh" "$build" >"$work/package.log" 2>&1 ||
    { tail -30 "$work/package.log"; fail "scripts/package.sh failed"; }
deb="$build/$deb_name"
[[ -f "$deb" ]] || fail "no $deb_name in $build: $(ls "$build"/*.deb 2>/dev/null)"

echo "-- contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
wanted_files=(/usr/bin/zedevi-cod /usr/share/applications/zedevi-cod.desktop
    /usr/share/icons/hicolor/scalable/apps/zedevi-cod.svg
    /usr/share/metainfo/example.zedevi.cod.metainfo.xml /usr/share/man/man1/zedevi-cod.1.gz
    /usr/share/doc/zedevi-cod/copyright /usr/share/doc/zedevi-cod/changelog.gz)
for file in "${wanted_files[@]}"; do
    grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
# Everything under /usr, nothing of the build or the tests.
if grep -v -e '^/usr/$' -e '^/usr/bin/' -e '^/usr/share/' "$work/contents"; then
    fail "files outside /usr/bin and /usr/share (above)"
fi
grep -q -e test -e bench "$work/contents" && fail "test or benchmark files in the package"
echo "${#wanted_files[@]} files checked of $(grep -vc '/$' "$work/contents")"

echo "-- Depends"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$depends"
# The package names, without versions or alternatives.
names="$(tr ',|' '\n' <<<"$depends" | awk '{print $1}')"
for pkg in "${wanted_depends[@]}"; do
    grep -qxF "$pkg" <<<"$names" || fail "Depends lacks $pkg"
done

[[ "$(dpkg-deb -f "$deb" Recommends)" == *qt6-translations-l10n* ]] ||
    fail "the package does not recommend Qt's translations"

echo "-- lintian"
# Errors and warnings fail; info and pedantic tags are printed.
lintian_status=0
lintian --fail-on error,warning --display-info --pedantic --allow-root "$deb" \
    >"$work/lintian.log" 2>&1 || lintian_status=$?
cat "$work/lintian.log"
((lintian_status == 0)) || fail "lintian: status $lintian_status"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"

root="$work/root"
dpkg-deb -x "$deb" "$root"

echo "-- menu entry, AppStream record, manual page"
desktop-file-validate "$root/usr/share/applications/zedevi-cod.desktop" ||
    fail "the menu entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.zedevi.cod.metainfo.xml" ||
    fail "the AppStream record does not validate"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/example.zedevi.cod.metainfo.xml" ||
    fail "the AppStream record does not name release $version"
# lintian checks the page for groff warnings; here: it renders and says how to start the server.
# No entry a validator or software centre must fetch: the product has no real address yet.
grep -Eq '<screenshot|://' "$root/usr/share/metainfo/example.zedevi.cod.metainfo.xml" &&
    fail "the AppStream record names a screenshot or a network address"
man -l "$root/usr/share/man/man1/zedevi-cod.1.gz" >"$work/man.txt" 2>&1 ||
    fail "the manual page does not render: $(cat "$work/man.txt")"
grep -qF '+exec NAME.cfg +map_rotate' "$work/man.txt" ||
    fail "the manual page lacks the server's command line"
for option in -platform -display -style; do
    grep -qE "^ +$option " "$work/man.txt" || fail "the manual page does not list Qt's $option"
done
grep -qi 'takes no options' "$work/man.txt" && fail "the manual page says the program takes no options"

echo "-- icon"
# One scalable drawing: the desktop draws it at each size it shows.
grep -q '^/usr/share/icons/.*\.png$' "$work/contents" && fail "PNG icons in the package"
python3 - "$root/usr/share/icons/hicolor/scalable/apps/zedevi-cod.svg" <<'PY' ||
import sys
import xml.etree.ElementTree as ET
svg = ET.parse(sys.argv[1]).getroot()
box = svg.get("viewBox", "").split()
sys.exit(0 if svg.tag.endswith("svg") and len(box) == 4 and box[2] == box[3] else 1)
PY
    fail "the icon is not a square SVG drawing"

echo "-- the unpacked program starts"
start_xvfb 1024x768
mkdir -m 700 "$work/runtime"
export DISPLAY="$display"
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
    "$root/usr/bin/zedevi-cod" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"
window=""
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
    window="$(xdotool search --onlyvisible --name '^Zedevi COD$' 2>/dev/null | head -1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || fail "no window 'Zedevi COD' within 15 s: $(cat "$work/app.log")"
echo "window $window up"
echo "package checked: $deb"
