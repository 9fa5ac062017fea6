#!/usr/bin/env bash
# Builds everything and runs each benchmark program under Wine; each prints its own figures.
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "$0")/.." && pwd)"
# pngquant: the colour reduction's outside reference; assimp-utils: the render models'; libegl-dev and
# libgl1-mesa-dri: the renderer's native anchor (a surfaceless context on the software rasteriser).
"$ROOT_DIR/tools/setup.sh" pngquant assimp-utils libegl-dev libgl1-mesa-dri
source "$ROOT_DIR/tools/build.sh"
source "$ROOT_DIR/tools/wine-session.sh"
orvik2_session_start
# The colour reduction alternates its rounds with pngquant's on the same pictures.
if [ "${1:-}" = colour_reduction ]; then
    echo "== bench_colour_reduction"
    /usr/bin/python3 "$ROOT_DIR/bench/colour_reduction_pngquant.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_colour_reduction.exe" "${2:-3}"
    exit $?
fi
# The render model build alternates its rounds with the asset importer's export of the same spheres.
if [ "${1:-}" = render3d ]; then
    echo "== bench_render3d"
    "$ROOT_DIR/tools/wine-exec" "$BUILD_DIR/bench/bench_render3d.exe"
    /usr/bin/python3 "$ROOT_DIR/bench/render3d_assimp.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_render3d.exe" "${2:-5}"
    # The native anchor is built with the host compiler and alternated with our mode-1 draws.
    mkdir -p "$BUILD_DIR/bench/native"
    gcc -O2 -o "$BUILD_DIR/bench/native/render3d_gl" "$ROOT_DIR/bench/native/render3d_gl.c" -lEGL -lGL -lm
    /usr/bin/python3 "$ROOT_DIR/bench/render3d_gl.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_render3d.exe" "$BUILD_DIR/bench/native/render3d_gl" "${2:-5}"
    exit $?
fi
for b in "$BUILD_DIR"/bench/bench_*.exe; do
    [ -e "$b" ] || continue
    [ $# -gt 0 ] && [[ "$(basename "$b")" != *"$1"* ]] && continue
    echo "== $(basename "$b" .exe)"
    "$ROOT_DIR/tools/wine-exec" "$b"
done
