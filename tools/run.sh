#!/usr/bin/env bash
# Installs what is missing, builds the program with its resources and plug-in libraries (not the tests
# or the benchmarks, which tools/test.sh builds) and starts orvik2 under Wine.
# Without DISPLAY it runs on a virtual display of its own.
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT_DIR/tools/setup.sh"
ORVIK2_BUILD_TARGET=program source "$ROOT_DIR/tools/build.sh"
PROGRAM="$BUILD_DIR/bin/orvik2x64.exe"
if [ ! -f "$PROGRAM" ]; then
    echo "run: the build ended without the program $PROGRAM."
    exit 1
fi

# Wine's wintab32 loads without any tablet, and the program then reports a failed tablet at every
# start. Without a stylus on the X server the library is turned off for this run; the mouse draws.
no_tablet_without_stylus() {
    if xinput list --name-only 2>/dev/null | grep -qi 'stylus'; then
        return
    fi
    export WINEDLLOVERRIDES="wintab32=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
    echo "run: no tablet stylus on the X display $DISPLAY (xinput list), so Wine's wintab32 is turned off"
}

if [ -n "${DISPLAY:-}" ]; then
    export WINEDEBUG=-all ORVIK2_WINE_LOCALE=ja_JP.UTF-8 WINEPREFIX="$BUILD_DIR/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
    source "$ROOT_DIR/tools/wine-prefix.sh"
    [ -f "$WINEPREFIX/system.reg" ] || orvik2_prefix_create
    orvik2_prefix_fonts || echo "run: could not map the Japanese user-interface faces" >&2
    no_tablet_without_stylus
    exec "$ROOT_DIR/tools/wine-exec" "$PROGRAM" "$@"
fi
source "$ROOT_DIR/tools/wine-session.sh"
orvik2_session_start
echo "run: orvik2 on the virtual display $DISPLAY"
no_tablet_without_stylus
"$ROOT_DIR/tools/wine-exec" "$PROGRAM" "$@"
