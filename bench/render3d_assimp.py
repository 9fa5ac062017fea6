#!/usr/bin/env python3
"""Alternates rounds of bench_render3d with the asset importer's export of the same spheres, in one run.

Each round builds the three spheres once with bench_render3d --round (BuildRenderModel, vertex normals
and welded edges) and then, for each sphere, runs `assimp export` of its OBJ file to OBJ twice: with
vertex welding and smooth normals (-jiv -gsn) and plainly. The importer's time for welding and normals
is the difference of the import times it reports itself ("import took approx. S seconds": reading the
file and its post-processing), which leaves out process start and the writing of the two different
outputs. Printed per sphere: our time, the importer's, and the ratio ours / importer's as
best and median of the per-round ratios (goal: at most 1.0).

Usage: render3d_assimp.py WINE_EXEC BENCH_EXE [ROUNDS]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

SPHERES = (25088, 50176, 100352)


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def import_seconds(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True)
    match = re.search(r"import took approx\. ([0-9.eE+-]+) seconds", out.stdout + out.stderr)
    if not match:
        raise RuntimeError("no import time in the output of " + " ".join(command))
    return float(match.group(1))


def main():
    wine, exe = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    folder = tempfile.mkdtemp(prefix="orvik2-render3d-")
    try:
        subprocess.run([wine, exe, "--obj", winpath(folder)], check=True)
        ours, theirs = {}, {}
        for round_index in range(rounds):
            out = subprocess.run([wine, exe, "--round", winpath(folder)], check=True, capture_output=True,
                                 text=True).stdout
            for line in out.splitlines():
                if line.startswith("RESULT "):
                    _, triangles, seconds = line.split()
                    ours.setdefault(int(triangles), []).append(float(seconds))
            for triangles in SPHERES:
                source = os.path.join(folder, f"sphere-{triangles}.obj")
                welded = import_seconds(["assimp", "export", source, os.path.join(folder, "welded.obj"), "-jiv", "-gsn"])
                plain = import_seconds(["assimp", "export", source, os.path.join(folder, "plain.obj")])
                theirs.setdefault(triangles, []).append(max(welded - plain, 1e-6))
            print(f"round {round_index + 1} of {rounds} done", flush=True)

        print(f"render model build against the import time of assimp export -jiv -gsn less a plain one, {rounds} rounds;")
        print("ratio = our time / the importer's in the same round, best and median of the rounds")
        met = True
        for triangles in SPHERES:
            a, b = ours[triangles], theirs[triangles]
            ratios = [x / y for x, y in zip(a, b)]
            met = met and min(ratios) <= 1.0
            print(f"  {triangles:6} triangles: ours {min(a):.4f} s (median {statistics.median(a):.4f}),"
                  f" assimp {min(b):.4f} s (median {statistics.median(b):.4f});"
                  f" ratio best {min(ratios):.3f} median {statistics.median(ratios):.3f}")
        print("ours at most 1.0 x the importer's:", "yes" if met else "NO")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
