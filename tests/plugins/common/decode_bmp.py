#!/usr/bin/env python3
"""Decodes the BMP files the writer test left in a folder with readers of their own and compares
every pixel with the colours the files store (manifest.json beside them)."""
import json
import os
import shutil
import subprocess
import sys

from PIL import Image


def magick():
    # The real ImageMagick: /usr/local/bin may hold a stand-in of the same name.
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert", "/usr/bin/magick"):
        if os.path.exists(candidate):
            return candidate
    found = shutil.which("convert-im6.q16")
    if not found:
        sys.exit("decode_bmp: ImageMagick is not installed (tools/setup.sh installs it)")
    return found


def decode_pil(path):
    with Image.open(path) as image:
        rgba = image.convert("RGBA")
        return list(rgba.getdata())


def decode_magick(path, width, height):
    raw = subprocess.run([magick(), path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    if len(raw) != width * height * 4:
        raise ValueError(f"{len(raw)} bytes for {width} x {height}")
    return [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def field(value, bits):
    """The stored field a decoder's 8-bit value stands for: its top bits, whether the reader shifted
    the field up, repeated its bits below or scaled it by 255 / (2^bits - 1)."""
    return value >> (8 - bits)


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "manifest.json"), encoding="utf-8") as f:
        files = json.load(f)
    if not files:
        sys.exit("decode_bmp: the manifest lists no file")
    failed = 0
    for entry in files:
        path = os.path.join(folder, entry["name"])
        width, height = entry["width"], entry["height"]
        try:
            if entry["decoder"] == "magick":
                pixels = decode_magick(path, width, height)
            else:
                pixels = decode_pil(path)
        except Exception as error:  # any reader failure fails this file
            print(f"FAIL {entry['name']}: not decoded: {error}")
            failed += 1
            continue
        expected = entry["pixels"]
        channels = 4 if entry["alpha"] else 3
        bad = []
        for i, (got, want) in enumerate(zip(pixels, expected)):
            seen = [field(got[k], entry["bits"][k]) for k in range(3)]
            if channels == 4:
                seen.append(got[3])
            if seen != want:
                bad.append((i % width, i // width, seen, want))
        if len(pixels) != width * height:
            bad.append(("size", len(pixels), width * height))
        if bad:
            print(f"FAIL {entry['name']}: {len(bad)} pixels differ, first {bad[:3]}")
            failed += 1
        else:
            print(f"ok   {entry['name']} ({entry['decoder']})")
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
