#!/usr/bin/env python3
"""Alternates rounds of one of our benchmarks under Wine with the native outside reference, in one run.

Each round runs our benchmark with --rows (one round of its cases, interleaved) and the outside
reference's round of the same cases, the two taking turns at going first. Both print one
"ROW case value" line per case. Printed per case met by both: the medians of ours and of the
outside figures, and the ratio of ours to the outside as best and median of the per-round ratios,
oriented so that above 1 means ours is faster. A row of ours named PICTURE_pass is the pass that
moves the same bytes as the cases starting with PICTURE_; each such case also gets its ratio to it.

Usage: compare_outside.py WINE_EXEC OUR_EXE REFERENCE_EXE REFERENCE_CASE ROUNDS [--lower-is-faster]
"""
import statistics
import subprocess
import sys


def rows(command, notes=None):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    figures = {}
    for line in done.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "ROW":
            figures[parts[1]] = float(parts[2])
        elif notes is not None and line.strip() and line not in notes:
            notes.append(line)
    if not figures:
        sys.exit(f"{' '.join(command)} printed no figures:\n{done.stdout}")
    return figures


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    wine_exec, ours_exe, reference_exe, reference_case = sys.argv[1:5]
    rounds = int(sys.argv[5])
    lower_is_faster = "--lower-is-faster" in sys.argv[6:]
    ours_rounds, outside_rounds = [], []
    notes = []  # what ours says besides its figures, such as the kernel set it ran
    for n in range(rounds):
        run_ours = lambda: ours_rounds.append(rows([wine_exec, ours_exe, "--rows"], notes))
        run_outside = lambda: outside_rounds.append(rows([reference_exe, reference_case]))
        for run in (run_ours, run_outside) if n % 2 == 0 else (run_outside, run_ours):
            run()
    speed = (lambda ours, outside: outside / ours) if lower_is_faster else (lambda ours, outside: ours / outside)
    unit = "ms" if lower_is_faster else "per s"
    for note in notes:
        print(f"ours: {note}")
    print(f"{rounds} rounds, ours under Wine and the outside reference natively, side by side;")
    print(f"ratio = our speed / the outside speed per round, best / median ({unit})")
    print(f"{'case':36s} {'ours':>12s} {'outside':>12s} {'best':>7s} {'median':>7s} {'x pass':>7s}")
    for case in ours_rounds[0]:
        if case.endswith("_pass"):
            continue
        ours = [r[case] for r in ours_rounds if case in r]
        outside = [r[case] for r in outside_rounds if case in r]
        pass_case = case.split("_")[0] + "_pass"
        passes = [r[pass_case] for r in ours_rounds if pass_case in r]
        to_pass = (f"{statistics.median(o / p for o, p in zip(ours, passes)):7.2f}"
                   if len(passes) == len(ours) and passes else f"{'':7s}")
        if len(outside) != len(ours):
            print(f"{case:36s} {statistics.median(ours):12.1f} {'':>12s} {'':>7s} {'':>7s} {to_pass}")
            continue
        ratios = [speed(o, r) for o, r in zip(ours, outside)]
        print(f"{case:36s} {statistics.median(ours):12.1f} {statistics.median(outside):12.1f} "
              f"{max(ratios):7.2f} {statistics.median(ratios):7.2f} {to_pass}")


if __name__ == "__main__":
    main()
