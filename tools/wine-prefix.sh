# Sourced by tools/wine-session.sh and tools/run.sh: makes the Wine prefix in WINEPREFIX and sets the
# fonts of it. Expects WINEPREFIX and ORVIK2_WINE_LOCALE.

orvik2_prefix_create() {
    env LC_ALL="$ORVIK2_WINE_LOCALE" wineboot -i >/dev/null 2>&1
}

# The Japanese user-interface faces that the program's dialogs and Wine's own dialogs ask for are not
# on a Linux machine; Wine would then take whichever installed font covers Japanese, and a fallback
# font without Latin letters draws every ASCII character as a box. Each face is replaced by the IPA
# Gothic family that tools/setup.sh installs (both have Latin and Japanese glyphs): the fixed-pitch
# faces by IPAGothic, the proportional ones by IPAPGothic. Written again on every start, so that a
# prefix made before keeps up.
orvik2_prefix_fonts() {
    # Wine draws the caption buttons with its own Marlett font, which the Debian packages leave where
    # the prefix does not look; without it the buttons show the letters "0", "1" and "r".
    local marlett=/usr/share/wine/fonts/marlett.ttf fonts="$WINEPREFIX/drive_c/windows/Fonts"
    if [ -f "$marlett" ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
        cp "$marlett" "$fonts/"
    fi
    local reg="$WINEPREFIX/orvik2-fonts.reg"
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
        printf '"%s"="%s"\r\n' \
            'MS UI Gothic' IPAPGothic \
            'MS Gothic' IPAGothic \
            'MS PGothic' IPAPGothic \
            'ＭＳ ゴシック' IPAGothic \
            'ＭＳ Ｐゴシック' IPAPGothic
    } | iconv -f UTF-8 -t UTF-16 >"$reg" &&
        env LC_ALL="$ORVIK2_WINE_LOCALE" wine regedit /S "$reg" >/dev/null 2>&1
}
