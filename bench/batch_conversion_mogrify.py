#!/usr/bin/env python3
"""Alternates rounds of bench_batch_conversion with Debian's mogrify on the same BMP files, in one run.

The benchmark writes COUNT BMPs of SIDE x SIDE; each round converts them all to PNG, first ours (the
batch worker's ConvertFiles through the file-format library), then mogrify -format png into a folder
of its own, with an empty sequence and with a 50 % scale (-resize 50%), at 1 and 2 threads: mogrify
with -limit thread N, ours restricted to N processors (taskset), as mogrify is too. Printed per case:
files per second of both, the ratio of our time to mogrify's as best and median of the per-round
ratios, and our share outside the saves (the loads), since the saves include the imaging platform's
encoder, which is not ours.

Usage: batch_conversion_mogrify.py WINE_EXEC BENCH_EXE [ROUNDS] [COUNT] [SIDE]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MOGRIFY = "/usr/bin/mogrify"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run_ours(wine, exe, folder, threads, scale):
    cpus = ",".join(str(i) for i in range(threads))
    arguments = ["taskset", "-c", cpus, wine, exe, "--convert", windows_path(folder)] + (["scale"] if scale else [])
    result = subprocess.run(arguments, check=True, capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith("batch files="):
            fields = dict(part.split("=") for part in line.split()[1:])
            return int(fields["files"]), float(fields["seconds"]), float(fields["load"])
    sys.exit(f"batch_conversion: no figures from the benchmark:\n{result.stdout}{result.stderr}")


def run_mogrify(folder, out, threads, scale):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    sources = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".bmp"))
    cpus = ",".join(str(i) for i in range(threads))
    arguments = ["taskset", "-c", cpus, MOGRIFY, "-limit", "thread", str(threads), "-path", out, "-format", "png"]
    if scale:
        arguments += ["-resize", "50%"]
    start = time.perf_counter()
    subprocess.run(arguments + sources, check=True)
    return len(sources), time.perf_counter() - start


def main():
    wine, exe = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    side = int(sys.argv[5]) if len(sys.argv) > 5 else 2048
    folder = tempfile.mkdtemp(prefix="orvik2-batch-")
    out = folder + "-mogrify"
    try:
        subprocess.run([wine, exe, "--images", windows_path(folder), str(count), str(side)], check=True)
        for scale in (False, True):
            for threads in (1, 2):
                ratios, ours_rate, theirs_rate, load_share = [], [], [], []
                for _ in range(rounds):
                    files, seconds, load = run_ours(wine, exe, folder, threads, scale)
                    theirs_files, theirs_seconds = run_mogrify(folder, out, threads, scale)
                    if files != theirs_files:
                        sys.exit(f"batch_conversion: ours converted {files} files, mogrify {theirs_files}")
                    ratios.append(seconds / theirs_seconds)
                    ours_rate.append(files / seconds)
                    theirs_rate.append(theirs_files / theirs_seconds)
                    load_share.append(load / seconds)
                case = f"{'scale 50%' if scale else 'no commands'}, {threads} thread{'s' if threads > 1 else ''}"
                print(f"{case}: ours {max(ours_rate):.2f} files/s, mogrify {max(theirs_rate):.2f} files/s, "
                      f"time ratio ours/mogrify best {min(ratios):.2f}x median {statistics.median(ratios):.2f}x, "
                      f"loads {100 * statistics.median(load_share):.0f}% of ours (the rest is the saves with "
                      f"the platform's encoder)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(out, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
