#!/usr/bin/env bash
# Installs what is missing, builds everything and starts orvik2 under Wine.
# Without DISPLAY it runs on a virtual display of its own.
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT_DIR/tools/setup.sh"
source "$ROOT_DIR/tools/build.sh"
PROGRAM="$BUILD_DIR/bin/orvik2x64.exe"
if [ ! -f "$PROGRAM" ]; then
    echo "run: every target is built, but the program orvik2x64 itself is not built yet."
    exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
    export WINEDEBUG=-all ORVIK2_WINE_LOCALE=ja_JP.UTF-8 WINEPREFIX="$BUILD_DIR/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
    [ -f "$WINEPREFIX/system.reg" ] || env LC_ALL="$ORVIK2_WINE_LOCALE" wineboot -i >/dev/null 2>&1
    exec "$ROOT_DIR/tools/wine-exec" "$PROGRAM" "$@"
fi
source "$ROOT_DIR/tools/wine-session.sh"
orvik2_session_start
echo "run: orvik2 on the virtual display $DISPLAY"
"$ROOT_DIR/tools/wine-exec" "$PROGRAM" "$@"
