#!/usr/bin/env python3
"""Alternates rounds of bench_colour_reduction with pngquant on the same two pictures, in one run.

Each round runs the benchmark's own round (our reduction and the plain reference, interleaved) and
then pngquant --speed 4 (dithered, one thread) on both pictures at 256 and 16 colours. Printed per
case: our times (dither 3, error diffusion, and dither 0), pngquant's, the ratio ours / pngquant as
best and median of the per-round ratios, and the PSNR of both results. pngquant's time is the whole
run of the program, reading and writing its PNG files included; ours is the reduction in memory.

Usage: colour_reduction_pngquant.py WINE_EXEC BENCH_EXE [ROUNDS]
"""
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

PICTURES = ("noisy", "synthetic")
COLOURS = (256, 16)


def psnr(a, b):
    histogram = ImageChops.difference(a, b).histogram()
    squared = sum((i % 256) ** 2 * n for i, n in enumerate(histogram))
    mse = squared / (a.size[0] * a.size[1] * 3)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def wait_for(path):
    for _ in range(100):
        if os.path.exists(path):
            return
        time.sleep(0.1)
    sys.exit(f"colour_reduction: {path} was not written")


def main():
    wine, exe = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    folder = tempfile.mkdtemp(prefix="orvik2-colour-")
    try:
        subprocess.run([wine, exe, "--images", folder], check=True)
        sources = {}
        for name in PICTURES:
            wait_for(os.path.join(folder, name + ".bmp"))
            with Image.open(os.path.join(folder, name + ".bmp")) as image:
                sources[name] = image.convert("RGB")
            sources[name].save(os.path.join(folder, name + ".png"), compress_level=1)

        ours = {}       # (picture, colours, dither) -> [seconds]
        our_psnr = {}
        quant = {}      # (picture, colours) -> [seconds]
        equal = True
        env = dict(os.environ, OMP_NUM_THREADS="1")
        for round_index in range(rounds):
            out = subprocess.run([wine, exe, "--round"], check=True, capture_output=True, text=True).stdout
            for line in out.splitlines():
                if not line.startswith("RESULT "):
                    continue
                _, name, colours, dither, seconds, _, same, value = line.split()
                key = (name, int(colours), int(dither))
                ours.setdefault(key, []).append(float(seconds))
                our_psnr[key] = float(value)
                equal = equal and same == "1"
            for name in PICTURES:
                for colours in COLOURS:
                    target = os.path.join(folder, f"{name}-{colours}.png")
                    start = time.perf_counter()
                    subprocess.run(["pngquant", "--speed", "4", "--force", "--output", target, str(colours),
                                    os.path.join(folder, name + ".png")], check=True, env=env)
                    quant.setdefault((name, colours), []).append(time.perf_counter() - start)
            print(f"round {round_index + 1} of {rounds} done", flush=True)

        print(f"colour reduction against pngquant --speed 4 (dithered, one thread), 4000 x 3000, {rounds} rounds;")
        print("ratio = our dither-3 time / pngquant's time in the same round, best and median of the rounds")
        for name in PICTURES:
            for colours in COLOURS:
                with Image.open(os.path.join(folder, f"{name}-{colours}.png")) as image:
                    quant_psnr = psnr(sources[name], image.convert("RGB"))
                diffused, plain, q = ours[(name, colours, 3)], ours[(name, colours, 0)], quant[(name, colours)]
                ratios = [a / b for a, b in zip(diffused, q)]
                print(f"  {name:9} {colours:3} colours: ours {min(diffused):.3f} s (median {statistics.median(diffused):.3f}),"
                      f" without dither {min(plain):.3f} s; pngquant {min(q):.3f} s (median {statistics.median(q):.3f});"
                      f" ratio best {min(ratios):.3f} median {statistics.median(ratios):.3f};"
                      f" PSNR ours {our_psnr[(name, colours, 3)]:.2f} dB (without dither"
                      f" {our_psnr[(name, colours, 0)]:.2f}), pngquant {quant_psnr:.2f} dB,"
                      f" gap {quant_psnr - our_psnr[(name, colours, 3)]:+.2f} dB")
        print("results equal to the plain reference:", "yes" if equal else "NO")
        subprocess.run([wine, exe, "--bmp"], check=True)
        return 0 if equal else 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
