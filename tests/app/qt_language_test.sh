#!/usr/bin/env bash
# The real program under a German locale (generated with localedef where the system lacks it)
# shows Qt's save dialog in German: its buttons named as Qt's own translation file says, read
# over AT-SPI from the running program.
# Usage: qt_language_test.sh PROGRAM QT-TEXTS [LOCALE]  (QT-TEXTS: tests/app/qt_texts;
# LOCALE: de_DE by default)
set -euo pipefail

program="$1"
qt_texts="$2"
locale="${3:-de_DE}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh" qt-language

for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3 localedef; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing"

# The locale as the system has it, or one of the test's own.
lang="$locale.UTF-8"
locale_env=(LANG="$lang" LC_ALL="$lang" LANGUAGE=)
if ! locale -a 2>/dev/null | grep -qix "$locale.utf-\?8"; then
    mkdir -p "$work/locales"
    localedef -i "$locale" -f UTF-8 "$work/locales/$lang" 2>"$work/localedef.log" ||
        fail "localedef could not make $lang"
    locale_env+=(LOCPATH="$work/locales")
    echo "$lang generated with localedef"
fi
[[ "$(env "${locale_env[@]}" locale charmap 2>&1)" == UTF-8 ]] ||
    fail "the C library does not take $lang: $(env "${locale_env[@]}" locale charmap 2>&1)"

mapfile -t texts < <(env "${locale_env[@]}" "$qt_texts" "$locale" 'QFileDialog|&Save' \
    'QPlatformTheme|Cancel') || fail "Qt has no $locale texts (package qt6-translations-l10n)"
((${#texts[@]} == 2)) || fail "qt_texts gave ${#texts[@]} texts"
echo "Qt's $locale file: Save is \"${texts[0]}\", Cancel \"${texts[1]}\""

start_xvfb 1280x1024
start_accessibility_buses
start_group program "${session[@]}" "${locale_env[@]}" QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$program"

"${session[@]}" timeout 90 /usr/bin/python3 "$here/dialog_language.py" "${texts[@]}" ||
    fail "the save dialog does not speak $lang's language (see above)"
