#!/usr/bin/env python3
"""Alternates rounds of bench_render3d --draw-round with the native anchor, in one run.

Each round draws the 100,352-triangle sphere and the 20 full-target quads once in mode 1 on one thread
(bench_render3d --draw-round) and then once with the native anchor (bench/native/render3d_gl.c on the
host's software rasteriser, LP_NUM_THREADS=1). Printed per scene: both times and the ratio ours /
anchor's, best and median of the per-round ratios (goal: at most 2.0).

Usage: render3d_gl.py WINE_EXEC BENCH_EXE ANCHOR [ROUNDS]
"""
import os
import statistics
import subprocess
import sys


def results(command, env=None):
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    found = {}
    for line in out.splitlines():
        if line.startswith("RESULT "):
            _, name, seconds = line.split()
            found[name] = float(seconds)
    return found


def main():
    wine, exe, anchor = sys.argv[1], sys.argv[2], sys.argv[3]
    rounds = max(5, int(sys.argv[4]) if len(sys.argv) > 4 else 5)
    env = dict(os.environ, LP_NUM_THREADS="1")
    ours, theirs = {}, {}
    for round_index in range(rounds):
        for name, seconds in results([wine, exe, "--draw-round"]).items():
            ours.setdefault(name, []).append(seconds)
        for name, seconds in results([anchor], env).items():
            theirs.setdefault(name, []).append(seconds)
        print(f"round {round_index + 1} of {rounds} done", flush=True)
    print(f"mode 1 on one thread against the native anchor on one thread, {rounds} rounds;")
    met = True
    for name in ("sphere", "quads"):
        a, b = ours.get(name, []), theirs.get(name, [])
        if not a or len(a) != len(b):
            print(f"  {name}: missing results")
            return 1
        ratios = [x / y for x, y in zip(a, b)]
        met = met and min(ratios) <= 2.0
        print(f"  {name}: ours {min(a):.4f} s (median {statistics.median(a):.4f}), anchor {min(b):.4f} s"
              f" (median {statistics.median(b):.4f}); ratio best {min(ratios):.2f} median {statistics.median(ratios):.2f}")
    print("ours within 2.0 x the anchor:", "yes" if met else "NO")
    return 0


if __name__ == "__main__":
    sys.exit(main())
