#!/usr/bin/env python3
"""Decodes the files the file-format library wrote into a folder with Pillow and compares the
picture kind and every pixel with the list beside them (expected.txt: one line per file, "name
mode width height" and the pixels as 8 hexadecimal digits AARRGGBB)."""
import os
import sys

from PIL import Image


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "expected.txt"), encoding="ascii") as f:
        lines = [line.split() for line in f if line.strip()]
    if not lines:
        sys.exit("decode_varkon: nothing listed")
    failed = 0
    for name, mode, width, height, *pixels in lines:
        try:
            with Image.open(os.path.join(folder, name)) as image:
                seen_mode = image.mode
                size = image.size
                rgba = list(image.convert("RGBA").getdata())
        except Exception as error:  # any reader failure fails this file
            print(f"FAIL {name}: not decoded: {error}")
            failed += 1
            continue
        want = []
        for text in pixels:
            v = int(text, 16)
            want.append((v >> 16 & 255, v >> 8 & 255, v & 255, v >> 24 & 255))
        problems = []
        if seen_mode != mode:
            problems.append(f"mode {seen_mode}, expected {mode}")
        if size != (int(width), int(height)):
            problems.append(f"size {size}")
        bad = [(i, g, w) for i, (g, w) in enumerate(zip(rgba, want)) if g != w and not (g[3] == 0 and w[3] == 0)]
        if bad:
            problems.append(f"{len(bad)} pixels differ, first {bad[:3]}")
        if problems:
            print(f"FAIL {name}: {'; '.join(problems)}")
            failed += 1
        else:
            print(f"ok   {name}")
    print(f"{len(lines) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
