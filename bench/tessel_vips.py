#!/usr/bin/env python3
"""Alternates rounds of an image-library benchmark with vips on the same pixels, in one run.

tessel_scaling: each round runs the benchmark's own round (our routines and the plain definition
interleaved, checked equal), then `vips resize 0.5` and `vips resize 2` with the linear kernel.
tessel_pixels: each round runs "gray", "mono" and "nega" through the library's exports, then
`vips colourspace b-w` and `vips invert`.

vips works on the benchmark's own pixels as a 16-bit four-band .v file, on one thread
(VIPS_CONCURRENCY=1); its time is the whole command, less a `vips copy` of the same file timed in
the same round (each the shortest of three runs), so that loading and saving count against
neither side; the files live in memory (/dev/shm) where it exists. Where the copy takes as long as
the command (a halving saves a quarter of what the copy does) the subtracted time means little, so
the ratio to the whole command is printed beside it. Printed per case: Mpixel/s
of ours and of vips (destination pixels), and ratio = our time / vips's time, best and median of
the per-round ratios.

Usage: tessel_vips.py WINE_EXEC BENCH_EXE LIBRARY_DLL_OR_- tessel_scaling|tessel_pixels [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 4000, 3000

# case of ours -> (vips command after the input and output, destination pixels)
SCALING = {
    "bilinear_clip_half": (["resize", None, None, "0.5", "--kernel", "linear"], 0.25),
    "bilinear_clamp_half": (["resize", None, None, "0.5", "--kernel", "linear"], 0.25),
    "bilinear_clip_double": (["resize", None, None, "2", "--kernel", "linear"], 4.0),
    "bilinear_clamp_double": (["resize", None, None, "2", "--kernel", "linear"], 4.0),
    "nearest_half": (["resize", None, None, "0.5", "--kernel", "nearest"], 0.25),
    "nearest_double": (["resize", None, None, "2", "--kernel", "nearest"], 4.0),
}
PIXELS = {
    "gray": (["colourspace", None, None, "b-w"], 1.0),
    "nega": (["invert", None, None], 1.0),
}


def timed(command, env, repeats=3):
    """The shortest of a few runs: a single vips run is as noisy as the work it does on one thread."""
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    wine, exe, library, bench = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    cases = SCALING if bench == "tessel_scaling" else PIXELS
    extra = [] if library == "-" else [windows_path(library)]
    folder = tempfile.mkdtemp(prefix="orvik2-vips-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    env = dict(os.environ, VIPS_CONCURRENCY="1")
    try:
        raw = os.path.join(folder, "source.raw")
        subprocess.run([wine, exe, "--raw", windows_path(raw)] + extra, check=True)
        source = os.path.join(folder, "source.v")
        subprocess.run(["vips", "rawload", raw, source, str(WIDTH), str(HEIGHT), "4", "--format", "ushort"],
                       check=True, env=env)
        out = os.path.join(folder, "out.v")
        ours, theirs, whole, equal = {}, {}, {}, True
        # The vips commands that several of our cases share are timed once per round.
        commands = {}
        for case, (command, _) in cases.items():
            commands.setdefault(tuple(c for c in command if c is not None), []).append(case)
        for round_index in range(rounds):
            text = subprocess.run([wine, exe, "--round"] + extra, check=True, capture_output=True,
                                  text=True).stdout
            for line in text.splitlines():
                fields = line.split()
                if not fields or fields[0] != "RESULT":
                    continue
                ours.setdefault(fields[1], []).append(float(fields[2]))
                if len(fields) > 4:
                    equal = equal and fields[4] == "1"
            copy = timed(["vips", "copy", source, out], env)
            for command, names in commands.items():
                full = ["vips", command[0], source, out] + list(command[1:])
                seconds = timed(full, env)
                for name in names:
                    theirs.setdefault(name, []).append(max(seconds - copy, 1e-6))
                    whole.setdefault(name, []).append(seconds)
            print(f"round {round_index + 1} of {rounds} done", flush=True)
        print(f"{bench} against vips (one thread, a vips copy subtracted), {WIDTH} x {HEIGHT} 16-bit, {rounds} rounds;")
        print("ratio = our time / vips's time in the same round, best and median of the rounds")
        for name, (_, factor) in cases.items():
            if name not in ours:
                continue
            pixels = WIDTH * HEIGHT * factor / 1e6
            ratios = [a / b for a, b in zip(ours[name], theirs[name])]
            whole_ratios = [a / b for a, b in zip(ours[name], whole[name])]
            print(f"  {name:22} ours {pixels / min(ours[name]):8.1f} Mpixel/s (median"
                  f" {pixels / statistics.median(ours[name]):8.1f}); vips {pixels / min(theirs[name]):8.1f}"
                  f" (median {pixels / statistics.median(theirs[name]):8.1f}); ratio best {min(ratios):.3f}"
                  f" median {statistics.median(ratios):.3f}; to the whole vips command best"
                  f" {min(whole_ratios):.3f} median {statistics.median(whole_ratios):.3f}")
        if bench == "tessel_scaling":
            print("results equal to the plain definition:", "yes" if equal else "NO")
        return 0 if equal else 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
