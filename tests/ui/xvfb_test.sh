#!/usr/bin/env bash
# Runs a widget test program on the xcb platform against an Xvfb of its own, for what only a
# real X server has (the selection clipboard, another client, the X11 keyboard scheme).
# Usage: xvfb_test.sh PROGRAM [ARG...]   (ZCOD_XVFB_SCREEN: the screen's size, 1024x768 unless set)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=../app/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../app/lib.sh" xvfb

start_xvfb "${ZCOD_XVFB_SCREEN:-1024x768}"
mkdir -m 700 "$work/runtime"
DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
    "$@" -platform xcb
