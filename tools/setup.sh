#!/usr/bin/env bash
# Installs what building and running orvik2 needs on a Debian machine, only what is missing.
set -euo pipefail

# fonts-ipafont-gothic: a Japanese font family with Latin letters, which the Wine prefix puts in place
# of the Japanese user-interface faces (tools/wine-prefix.sh). xinput: tools/run.sh looks for a tablet.
# python3-pil and imagemagick decode the BMP files the plug-in writer tests make (Pillow reads no
# 4-4-4-4 bit fields). Packages named as arguments come too (tools/bench.sh asks for its references).
packages=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth googletest locales
          fonts-ipafont-gothic xinput python3-pil imagemagick "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    # With recommends: Wine's X extensions (XRender, XRandR, cursors) and its fonts come that way.
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Wine takes the character set of Unix file names from the locale the tests run in (ja_JP.UTF-8,
# see tools/wine-exec). Without that locale compiled, every non-ASCII file name such as "表"
# fails to open or create.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    echo "setup: compiling the ja_JP.UTF-8 locale"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
