#!/usr/bin/env python3
"""Alternates rounds of bench_image_transforms with vips on the same 4000 x 3000 16-bit pixels, in one run.

Each round runs the benchmark's own round (our scale and rotate through the processes, each beside its
plain reference) and then vips resize 0.5, vips resize 2 and vips rotate 30 on a 16-bit, four-band .v
file of the same pixels, once on one core (VIPS_CONCURRENCY=1) and once on all cores. A vips copy of
the same file is timed before and after the operations in the same round and the faster one subtracted,
so vips's figure is its operation without the file's load and save; a round where the copy took as long
as the operation is left out of that case's ratios. Printed per case: the best times, Mpix/s of the destination, and the ratio
our time / vips's time as best and median of the per-round ratios (the goal: at most 1.0 on one core).
Our quarter turn of 8192 x 8192 has no vips counterpart here; its best and median times are printed.

The plain references (the per-pixel scale to 200 % takes long) run in the first REFERENCE_ROUNDS rounds
only (1 by default), where our pixels are checked against them; the other rounds time ours alone.

Usage: image_transforms_vips.py WINE_EXEC BENCH_EXE [ROUNDS [REFERENCE_ROUNDS]]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CASES = (("scale_50", ["resize", "0.5"], 2000 * 1500),
         ("scale_200", ["resize", "2"], 8000 * 6000),
         ("rotate_30", ["rotate", "30"], 4965 * 4598))
TURN = (("turn_90", None, 8192 * 8192),)


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    wine, exe = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    reference_rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    folder = tempfile.mkdtemp(prefix="orvik2-transforms-")
    try:
        ppm = os.path.join(folder, "source.ppm")
        subprocess.run([wine, exe, "--ppm", ppm], check=True)
        for _ in range(100):
            if os.path.exists(ppm):
                break
            time.sleep(0.1)
        three = os.path.join(folder, "three.v")
        source = os.path.join(folder, "source.v")
        out = os.path.join(folder, "out.v")
        subprocess.run(["vips", "copy", ppm, three], check=True)
        subprocess.run(["vips", "bandjoin_const", three, source, "65535"], check=True)
        envs = {"one core": dict(os.environ, VIPS_CONCURRENCY="1"),
                "all cores": dict(os.environ, VIPS_CONCURRENCY=str(os.cpu_count() or 1))}
        ours = {name: [] for name, _, _ in CASES + TURN}
        plain = {name: [] for name, _, _ in CASES + TURN}
        theirs = {(name, cores): [] for name, _, _ in CASES for cores in envs}
        identical = True
        for index in range(rounds):
            command = [wine, exe, "--round"] + ([] if index < reference_rounds else ["--ours-only"])
            result = subprocess.run(command, capture_output=True, text=True)
            identical = identical and result.returncode == 0
            for line in result.stdout.splitlines():
                parts = line.split()
                if len(parts) == 3 and parts[0] in ours:
                    ours[parts[0]].append(float(parts[1]))
                    if parts[2] != "-":
                        plain[parts[0]].append((float(parts[1]), float(parts[2])))
            for cores, env in envs.items():
                copy = timed(["vips", "copy", source, out], env)
                spent = {name: timed(["vips", operation[0], source, out] + operation[1:], env)
                         for name, operation, _ in CASES}
                copy = min(copy, timed(["vips", "copy", source, out], env))
                # A round whose copy took as long as the operation says nothing of the operation: left out.
                for name, _, _ in CASES:
                    theirs[(name, cores)].append(spent[name] - copy if spent[name] > copy else None)
        for name, _, pixels in CASES:
            if not ours[name]:
                print(f"{name}: no figures from the benchmark")
                continue
            for cores in envs:
                pairs = [(a, b) for a, b in zip(ours[name], theirs[(name, cores)]) if b is not None]
                if not pairs:
                    print(f"{name:10} {cores:9}  no round where vips's operation outlasted its copy")
                    continue
                ratios = [a / b for a, b in pairs]
                left = len(ours[name]) - len(pairs)
                print(f"{name:10} {cores:9}  ours {min(ours[name]):.3f} s ({pixels / min(ours[name]) / 1e6:.1f} Mpix/s)"
                      f"  vips {min(b for _, b in pairs):.3f} s  ours/vips best {min(ratios):.2f}"
                      f" median {statistics.median(ratios):.2f}" + (f"  ({left} round(s) left out)" if left else ""))
        for name, _, pixels in TURN:
            if ours[name]:
                print(f"{name:10} one core   ours best {min(ours[name]):.3f} s ({pixels / min(ours[name]) / 1e6:.1f} Mpix/s)"
                      f" median {statistics.median(ours[name]):.3f} s")
        for name, _, _ in CASES + TURN:
            if plain[name]:
                speedups = [b / a for a, b in plain[name]]
                print(f"{name:10} plain reference best {min(b for _, b in plain[name]):.3f} s,"
                      f" ours faster by {statistics.median(speedups):.1f}x (median of the checking rounds)")
        checked = min(rounds, reference_rounds)
        print(f"our pixels identical to the plain reference in {checked} round(s)" if identical
              else "our pixels DIFFER from the reference")
        return 0 if identical else 2
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
