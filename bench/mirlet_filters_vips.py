#!/usr/bin/env python3
"""Alternates rounds of bench_mirlet_filters with vips gaussblur on the same pixels, in one run.

The benchmark writes its 4096 x 4096 layer as raw 16-bit RGBA; vips loads it once into a .v file.
Each round runs the benchmark's round (blur at radius 1, 3 and 20 and sharpen at 20, each beside its
plain reference) and then vips gaussblur with sigma 3 on one thread, less the time of a vips copy of
the same file (the reading and writing both do). Printed per case: our Mpix/s and the plain
reference's, best and median; vips's Mpix/s; the ratio of our time to vips's time per megapixel,
best and median of the per-round ratios (goal: at most 0.5); and the values where the filter and its
reference differ, with the largest difference.

Usage: mirlet_filters_vips.py WINE_EXEC BENCH_EXE [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIDE = 4096
MEGAPIXELS = SIDE * SIDE / 1e6


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    wine, exe = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    folder = tempfile.mkdtemp(prefix="orvik2-mirlet-")
    env = dict(os.environ, VIPS_CONCURRENCY="1")
    try:
        raw = os.path.join(folder, "layer.raw")
        subprocess.run([wine, exe, "--image", raw], check=True)
        layer = os.path.join(folder, "layer.v")
        subprocess.run(["vips", "rawload", raw, layer, str(SIDE), str(SIDE), "4", "--format", "ushort"], check=True,
                       env=env)
        ours, reference, vips = {}, {}, []
        differing, largest = {}, {}
        for round_index in range(rounds):
            text = subprocess.run([wine, exe, "--round"], check=True, capture_output=True, text=True).stdout
            for line in text.splitlines():
                parts = line.split()
                if not parts or parts[0] != "RESULT":
                    continue
                name = parts[1]
                ours.setdefault(name, []).append(float(parts[2]))
                if float(parts[3]) > 0:
                    reference.setdefault(name, []).append(float(parts[3]))
                differing[name] = differing.get(name, 0) + int(parts[4])
                largest[name] = max(largest.get(name, 0), int(parts[5]))
            blur = timed(["vips", "gaussblur", layer, os.path.join(folder, "blurred.v"), "3"], env)
            copy = timed(["vips", "copy", layer, os.path.join(folder, "copied.v")], env)
            vips.append(max(blur - copy, 1e-6))
            print(f"round {round_index + 1} of {rounds} done", flush=True)

        print(f"blur and sharpen on {SIDE} x {SIDE} with soft alpha against vips gaussblur 3 (one thread, a copy"
              f" subtracted), {rounds} rounds; ratio = our time / vips's time per megapixel in the same round")
        print(f"  vips gaussblur: {MEGAPIXELS / min(vips):.1f} Mpix/s (median {MEGAPIXELS / statistics.median(vips):.1f})")
        for name, times in ours.items():
            ratios = [a / b for a, b in zip(times, vips)]
            line = (f"  {name:8} ours {MEGAPIXELS / min(times):.1f} Mpix/s (median"
                    f" {MEGAPIXELS / statistics.median(times):.1f}); ratio best {min(ratios):.2f} median"
                    f" {statistics.median(ratios):.2f}")
            if name in reference:
                line += (f"; plain reference {MEGAPIXELS / min(reference[name]):.1f} Mpix/s;"
                         f" values differing {differing[name]} (at most by {largest[name]})")
            print(line)
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
