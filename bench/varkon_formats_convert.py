#!/usr/bin/env python3
"""Alternates rounds of bench_varkon_formats with ImageMagick's convert on the same BMP files, in one run.

Each round runs the benchmark's own round (every picture opened and saved back at its depth through
the file-format library's exports) and then convert -limit thread 1 doing the same conversions, BMP
in, BMP out at the same depth (8-bit pictures written as palette BMPs). Printed per depth: the time
of all pictures of that depth, ours and convert's, as best and median, and the ratio ours / convert
as best and median of the per-round ratios. Both times include reading and writing the files. The
PNG and JPEG saves of the benchmark are printed with the platform encoder's share apart.

Usage: varkon_formats_convert.py WINE_EXEC BENCH_EXE [ROUNDS] [PICTURES]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Debian's ImageMagick itself, not a wrapper that may stand first on PATH: only its own time counts.
CONVERT = "/usr/bin/convert"


def main():
    wine, exe = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    folder = tempfile.mkdtemp(prefix="orvik2-varkon-")
    try:
        subprocess.run([wine, exe, "--images", folder, str(count)], check=True)
        names = sorted(n for n in os.listdir(folder) if n.endswith(".bmp"))
        out = os.path.join(folder, "convert")
        os.makedirs(out, exist_ok=True)
        ours = {24: [], 8: []}
        theirs = {24: [], 8: []}
        extras = {}
        for round_index in range(rounds):
            text = subprocess.run([wine, exe, "--round", folder], check=True, capture_output=True, text=True).stdout
            totals = {24: 0.0, 8: 0.0}
            for line in text.splitlines():
                parts = line.split()
                if parts and parts[0] == "RESULT":
                    totals[int(parts[2])] += float(parts[3]) + float(parts[4])
                elif parts and parts[0] == "EXTRA":
                    extras.setdefault(parts[1], []).append((float(parts[2]), float(parts[3])))
            for depth in (24, 8):
                ours[depth].append(totals[depth])
            convert_totals = {24: 0.0, 8: 0.0}
            for name in names:
                depth = 8 if name.endswith("-8.bmp") else 24
                command = [CONVERT, "-limit", "thread", "1", os.path.join(folder, name)]
                if depth == 8:
                    command += ["-type", "Palette"]
                command.append("BMP3:" + os.path.join(out, name))
                start = time.perf_counter()
                subprocess.run(command, check=True)
                convert_totals[depth] += time.perf_counter() - start
            for depth in (24, 8):
                theirs[depth].append(convert_totals[depth])
            print(f"round {round_index + 1} of {rounds} done", flush=True)

        print(f"BMP open and save of {len(names)} pictures of 4000 x 3000 against convert -limit thread 1, "
              f"{rounds} rounds; ratio = ours / convert in the same round")
        for depth in (24, 8):
            ratios = [a / b for a, b in zip(ours[depth], theirs[depth]) if b > 0]
            print(f"  {depth:2}-bit: ours {min(ours[depth]):.3f} s (median {statistics.median(ours[depth]):.3f}),"
                  f" convert {min(theirs[depth]):.3f} s (median {statistics.median(theirs[depth]):.3f});"
                  f" ratio best {min(ratios):.3f} median {statistics.median(ratios):.3f}")
        # Ours is timed inside one process, convert's times include starting it once a picture: its
        # start-up, measured on a picture of one pixel, is printed so the share it takes is seen.
        tiny = os.path.join(folder, "tiny.bmp")
        with open(tiny, "wb") as f:
            f.write(b"BM" + (58).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") +
                    (40).to_bytes(4, "little") + (1).to_bytes(4, "little") + (1).to_bytes(4, "little") +
                    (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24) + bytes(4))
        starts = []
        for _ in range(5):
            start = time.perf_counter()
            subprocess.run([CONVERT, "-limit", "thread", "1", tiny, "BMP3:" + os.path.join(out, "tiny.bmp")],
                           check=True)
            starts.append(time.perf_counter() - start)
        print(f"  convert's start-up and a one-pixel picture: {min(starts):.3f} s a file"
              f" ({min(starts) * len(names) / 2:.3f} s of each depth's total)")
        for fmt, values in extras.items():
            saves = [v[0] for v in values]
            encoders = [v[1] for v in values]
            print(f"  {fmt}: save {min(saves):.3f} s (median {statistics.median(saves):.3f}), of which the platform's"
                  f" encoder about {min(encoders):.3f} s")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
