# Sourced by the build scripts: one Xvfb display, a Wine prefix of the build's own and one
# persistent wineserver for the whole run, stopped again on exit (also on failure).
# Expects BUILD_DIR; exports DISPLAY, WINEPREFIX, WINEDEBUG and ORVIK2_WINE_LOCALE, which
# tools/wine-exec hands to every Windows process as LC_ALL.

export WINEDEBUG=-all
# Code page 932 for the Windows processes (it is 1252 otherwise). Set per process: the shell
# itself need not have the locale generated.
export ORVIK2_WINE_LOCALE=ja_JP.UTF-8
export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win64
# No prompts for the Mono and Gecko installers when the prefix is made. No Wintab library either:
# Wine's finds no tablet on the virtual display, and the program would stop every start on its box.
# Wine reads this from the Unix environment only. Overrides already set are kept and win.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;wintab32=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

orvik2_xvfb_pid=
orvik2_wine_started=

source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"

orvik2_session_stop() {
    if [ -n "$orvik2_wine_started" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "$orvik2_xvfb_pid" ]; then
        kill "$orvik2_xvfb_pid" >/dev/null 2>&1 || true
        wait "$orvik2_xvfb_pid" 2>/dev/null || true
    fi
}

orvik2_session_start() {
    local n
    for n in $(seq 90 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        orvik2_xvfb_pid=$!
        local i
        for i in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$orvik2_xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            break
        fi
        orvik2_xvfb_pid=
    done
    if [ -z "$orvik2_xvfb_pid" ]; then
        echo "wine-session: could not start Xvfb" >&2
        return 1
    fi
    trap orvik2_session_stop EXIT
    mkdir -p "$WINEPREFIX"
    orvik2_wine_started=1
    # -p: the server stays up between the test processes instead of starting anew for each.
    wineserver -p
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-session: creating the Wine prefix $WINEPREFIX"
        orvik2_prefix_create
    else
        # Start the prefix's system processes here, with their output going nowhere: started by
        # the first test instead, they would inherit CTest's output pipe and hold the run open.
        env LC_ALL="$ORVIK2_WINE_LOCALE" wineboot >/dev/null 2>&1
    fi
    # Xvfb runs no window manager: Wine's managed windows then wait about two seconds on every
    # destruction for a manager that never answers. Unmanaged windows behave the same otherwise.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    orvik2_prefix_fonts || echo "wine-session: could not map the Japanese user-interface faces" >&2
}
