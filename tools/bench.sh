#!/usr/bin/env bash
# Builds everything and runs each benchmark program under Wine; each prints its own figures. Named
# benchmarks that have an outside reference alternate rounds with it in the same run: brush_dabs and
# stroke with an outside dab drawer, flood_fill with an outside flood fill, textlayout with an outside
# text layout (bench/reference, built natively from Debian's packages), colour_reduction with pngquant,
# render3d with an asset importer and a software GL rasteriser, batch_conversion with mogrify,
# tessel_scaling, tessel_pixels and image_transforms with vips, varkon_formats with ImageMagick's convert,
# mirlet_filters with vips.
# BENCH_ROUNDS sets the rounds of those (5).
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "$0")/.." && pwd)"
# The outside references: pngquant for the colour reduction; the libraries and compiler of
# bench/reference; assimp-utils for the render models; libegl-dev and libgl1-mesa-dri for the
# renderer's native anchor (a surfaceless context on the software rasteriser); libvips-tools for the
# image library's resampling and recolouring and the image transforms.
"$ROOT_DIR/tools/setup.sh" pngquant g++ pkg-config libmypaint-dev libvips-dev libpango1.0-dev libcairo2-dev \
    assimp-utils libegl-dev libgl1-mesa-dri libvips-tools
source "$ROOT_DIR/tools/build.sh"
source "$ROOT_DIR/tools/wine-session.sh"
orvik2_session_start
rounds="${BENCH_ROUNDS:-5}"
# The colour reduction alternates its rounds with pngquant's on the same pictures.
if [ "${1:-}" = colour_reduction ]; then
    echo "== bench_colour_reduction"
    /usr/bin/python3 "$ROOT_DIR/bench/colour_reduction_pngquant.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_colour_reduction.exe" "${2:-3}"
    exit $?
fi
# The batch conversion alternates its rounds with Debian's mogrify on the same BMP files.
if [ "${1:-}" = batch_conversion ]; then
    echo "== bench_batch_conversion"
    /usr/bin/python3 "$ROOT_DIR/bench/batch_conversion_mogrify.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_batch_conversion.exe" "${2:-3}" "${3:-100}" "${4:-2048}"
    exit $?
fi
# The image library's resampling and recolouring alternate their rounds with vips on the same pixels.
if [ "${1:-}" = tessel_scaling ] || [ "${1:-}" = tessel_pixels ]; then
    echo "== bench_$1 beside vips"
    library=-
    [ "$1" = tessel_pixels ] && library="$BUILD_DIR/bin/plugin/tessel.dll"
    /usr/bin/python3 "$ROOT_DIR/bench/tessel_vips.py" "$ROOT_DIR/tools/wine-exec" "$BUILD_DIR/bench/bench_$1.exe" \
        "$library" "$1" "${2:-3}"
    exit $?
fi
# The file formats alternate their rounds with ImageMagick's convert on the same BMP files.
if [ "${1:-}" = varkon_formats ]; then
    echo "== bench_varkon_formats"
    /usr/bin/python3 "$ROOT_DIR/bench/varkon_formats_convert.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_varkon_formats.exe" "${2:-$rounds}"
    exit $?
fi
# The filters alternate their rounds with vips's Gaussian blur on the same pixels.
if [ "${1:-}" = mirlet_filters ]; then
    echo "== bench_mirlet_filters"
    VIPS_CONCURRENCY=1 /usr/bin/python3 "$ROOT_DIR/bench/mirlet_filters_vips.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_mirlet_filters.exe" "${2:-$rounds}"
    exit $?
fi
# The image transforms alternate their rounds with vips's resize and rotate of the same pixels.
if [ "${1:-}" = image_transforms ]; then
    echo "== bench_image_transforms"
    "$ROOT_DIR/tools/wine-exec" "$BUILD_DIR/bench/bench_image_transforms.exe"
    /usr/bin/python3 "$ROOT_DIR/bench/image_transforms_vips.py" "$ROOT_DIR/tools/wine-exec" \
        "$BUILD_DIR/bench/bench_image_transforms.exe" "${2:-3}" "${3:-1}"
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
reference_case=""
lower=()
case "${1:-}" in
    brush_dabs | flood_fill) reference_case="$1" ;;
    stroke) reference_case=brush_dabs ;;
    textlayout) reference_case=textlayout lower=(--lower-is-faster) ;;
esac
if [ -n "$reference_case" ]; then
    reference="$BUILD_DIR/native/outside_reference"
    mkdir -p "$BUILD_DIR/native"
    # shellcheck disable=SC2046 # pkg-config prints separate flags
    g++ -O2 -std=c++17 -o "$reference" "$ROOT_DIR/bench/reference/outside_reference.cpp" \
        $(pkg-config --cflags --libs libmypaint vips pangocairo)
    # The dabs are measured on the AVX2 kernels and on the baseline ones, each beside the same outside
    # rounds; ORVIK2_KERNELS, when set, names the one set to measure.
    kernel_sets=("${ORVIK2_KERNELS:-}")
    [ "$1" = brush_dabs ] && [ -z "${ORVIK2_KERNELS:-}" ] && kernel_sets=(avx2 sse2)
    for kernels in "${kernel_sets[@]}"; do
        echo "== bench_$1 beside the outside reference${kernels:+ (kernels: $kernels)}"
        # The outside dab drawer spreads its tiles over threads; ours stamps on one, so it gets one too.
        ORVIK2_KERNELS="$kernels" OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1 /usr/bin/python3 \
            "$ROOT_DIR/bench/compare_outside.py" "$ROOT_DIR/tools/wine-exec" "$BUILD_DIR/bench/bench_$1.exe" \
            "$reference" "$reference_case" "$rounds" "${lower[@]}"
    done
    exit 0
fi
for b in "$BUILD_DIR"/bench/bench_*.exe; do
    [ -e "$b" ] || continue
    [ $# -gt 0 ] && [[ "$(basename "$b")" != *"$1"* ]] && continue
    echo "== $(basename "$b" .exe)"
    "$ROOT_DIR/tools/wine-exec" "$b"
done
