#!/usr/bin/env python3
# Draws the pictures of the tool-mode bar (bitmap 152: twenty 16 x 16 tools side by side) and of the
# seven path point buttons (bitmaps 195 to 201, 16 x 16 each) and writes them as 24-bit BMP files into
# app/panels/bitmaps. Light grey (192, 192, 192) is the background that the bar and the buttons show
# in the button face colour, so no picture uses it, nor the other greys the buttons map (128, 223).
# Usage: tools/tool-pictures.py [--preview FILE.png]   (the preview shows every picture enlarged)
import math
import os
import struct
import sys
import zlib

BACK = (192, 192, 192)
INK = (32, 32, 32)
BLUE = (16, 48, 160)
LIGHT = (112, 160, 240)
RED = (200, 32, 32)
GREEN = (0, 128, 0)
YELLOW = (240, 200, 0)
WHITE = (255, 255, 255)
SIZE = 16


class Picture:
    def __init__(self):
        self.pixels = [[BACK] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def line(self, x0, y0, x1, y1, colour, dash=0):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        error, step = dx + dy, 0
        while True:
            if not dash or (step // dash) % 2 == 0:
                self.dot(x0, y0, colour)
            step += 1
            if x0 == x1 and y0 == y1:
                return
            twice = 2 * error
            if twice >= dy:
                error += dy
                x0 += sx
            if twice <= dx:
                error += dx
                y0 += sy

    def path(self, points, colour, closed=False, dash=0):
        ends = list(zip(points, points[1:] + (points[:1] if closed else [])))
        for (x0, y0), (x1, y1) in ends:
            self.line(x0, y0, x1, y1, colour, dash)

    def box(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.dot(x, y, colour)

    def frame(self, left, top, right, bottom, colour, dash=0):
        self.path([(left, top), (right, top), (right, bottom), (left, bottom)], colour, True, dash)

    def fill_inside(self, inside, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(x + 0.5, y + 0.5):
                    self.dot(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour, filled=False):
        if filled:
            self.fill_inside(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, colour)
            return
        steps = 96
        for i in range(steps):
            a = 2 * math.pi * i / steps
            self.dot(int(round(cx - 0.5 + rx * math.cos(a))), int(round(cy - 0.5 + ry * math.sin(a))), colour)

    def polygon(self, points, colour):
        def inside(x, y):
            crossings = 0
            for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
                if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                    crossings += 1
            return crossings % 2 == 1
        self.fill_inside(inside, colour)

    def handle(self, x, y, colour=INK):
        self.frame(x - 1, y - 1, x + 1, y + 1, colour)
        self.dot(x, y, WHITE)


# The tools in the order of their buttons (tool n has command 500 + n).
def freehand(p):
    p.path([(1, 12), (3, 9), (5, 8), (7, 9), (8, 11), (10, 12), (12, 10), (13, 7), (14, 3)], INK)
    p.path([(1, 13), (3, 10), (5, 9), (7, 10), (8, 12), (10, 13), (12, 11), (13, 8), (14, 4)], BLUE)


def straight(p):
    p.line(2, 13, 13, 2, INK)
    p.line(3, 13, 13, 3, BLUE)


def rectangle(p):
    p.frame(2, 3, 13, 12, INK)
    p.frame(3, 4, 12, 11, BLUE)


def filled_rectangle(p):
    p.box(2, 3, 13, 12, BLUE)
    p.frame(2, 3, 13, 12, INK)


POLYGON = [(8, 1), (14, 6), (12, 14), (4, 14), (2, 6)]


def polygon(p):
    p.path(POLYGON, INK, True)


def filled_polygon(p):
    p.polygon(POLYGON, BLUE)
    p.path(POLYGON, INK, True)


def ellipse(p):
    p.ellipse(8, 8, 6.5, 4.8, INK)


def filled_ellipse(p):
    p.ellipse(8, 8, 6.5, 4.8, BLUE, filled=True)
    p.ellipse(8, 8, 6.5, 4.8, INK)


def blur(p):
    # A drop of water.
    p.polygon([(8, 1), (12.5, 8), (3.5, 8)], LIGHT)
    p.ellipse(8, 10, 4.5, 4.5, LIGHT, filled=True)
    p.path([(8, 1), (4, 7)], INK)
    p.path([(8, 1), (12, 7)], INK)
    p.ellipse(8, 10, 4.5, 4.5, INK)
    p.box(6, 9, 6, 11, WHITE)


def smudge(p):
    # A finger pushing paint: the finger upright, a smear trailing to its left.
    p.box(9, 1, 12, 10, (240, 200, 160))
    p.frame(9, 1, 12, 10, INK)
    p.line(10, 2, 11, 2, WHITE)
    p.path([(8, 10), (8, 14), (13, 14), (13, 10)], INK)
    p.line(1, 12, 7, 12, BLUE)
    p.line(2, 13, 7, 13, BLUE)
    p.line(4, 11, 7, 11, LIGHT)


def dodge(p):
    # A round paddle held up on a straight handle, light.
    p.box(7, 10, 8, 15, INK)
    p.ellipse(8, 5.5, 5, 5, WHITE, filled=True)
    p.ellipse(8, 5.5, 5, 5, INK)


def burn(p):
    # A flame.
    p.polygon([(8, 1), (12, 6), (13, 10), (11, 14), (5, 14), (3, 10), (4, 6), (6, 8)], RED)
    p.polygon([(8, 6), (10, 10), (9, 13), (7, 13), (6, 10)], YELLOW)
    p.path([(8, 1), (12, 6), (13, 10), (11, 14), (5, 14), (3, 10), (4, 6), (6, 8), (8, 1)], INK)


def fill(p):
    # A tipped bucket pouring.
    bucket = [(2, 6), (8, 2), (13, 8), (7, 12)]
    p.polygon(bucket, WHITE)
    p.path(bucket, INK, True)
    p.line(3, 7, 8, 3, BLUE)
    p.box(12, 9, 13, 14, BLUE)
    p.dot(14, 14, BLUE)


def gradation(p):
    for x in range(1, 15):
        shade = int(BLUE[2] + (255 - BLUE[2]) * (x - 1) / 13)
        colour = (int(BLUE[0] + (255 - BLUE[0]) * (x - 1) / 13), int(BLUE[1] + (255 - BLUE[1]) * (x - 1) / 13), shade)
        p.line(x, 4, x, 11, colour)
    p.frame(0, 3, 15, 12, INK)


def text(p):
    # A capital A.
    p.path([(2, 14), (7, 1), (8, 1), (13, 14)], INK)
    p.path([(3, 14), (7, 3)], INK)
    p.path([(12, 14), (8, 3)], INK)
    p.line(5, 9, 10, 9, INK)
    p.line(1, 14, 4, 14, INK)
    p.line(11, 14, 14, 14, INK)


def rectangle_selection(p):
    p.frame(1, 2, 14, 13, INK, dash=2)


def freehand_selection(p):
    # A lasso: a dashed loop with a trailing rope.
    p.ellipse(8, 6, 6.5, 4.5, INK)
    for x in range(SIZE):
        for y in range(SIZE):
            if p.pixels[y][x] == INK and (x + y) % 3 == 0:
                p.dot(x, y, BACK)
    p.path([(5, 10), (4, 12), (6, 14), (3, 15)], INK)


def same_colour_selection(p):
    # A magic wand with a sparkle at its tip.
    p.line(1, 14, 9, 6, INK)
    p.line(2, 14, 9, 7, INK)
    p.line(11, 1, 11, 7, YELLOW)
    p.line(8, 4, 14, 4, YELLOW)
    p.dot(9, 2, YELLOW)
    p.dot(13, 2, YELLOW)
    p.dot(9, 6, YELLOW)
    p.dot(13, 6, YELLOW)
    p.dot(11, 4, WHITE)


def rectangle_transform(p):
    p.frame(3, 3, 12, 12, BLUE)
    for x, y in [(3, 3), (12, 3), (3, 12), (12, 12), (8, 3), (3, 8), (12, 8), (8, 12)]:
        p.handle(x, y)


def free_transform(p):
    corners = [(2, 4), (11, 1), (14, 12), (5, 14)]
    p.path(corners, BLUE, True)
    for x, y in corners:
        p.handle(x, y)


TOOLS = [freehand, straight, rectangle, filled_rectangle, polygon, filled_polygon, ellipse, filled_ellipse,
         blur, smudge, dodge, burn, fill, gradation, text, rectangle_selection, freehand_selection,
         same_colour_selection, rectangle_transform, free_transform]


# The path point buttons: a curve through a control point, with the point's handles where they matter.
def point(p, x, y, colour=BLUE):
    p.box(x - 1, y - 1, x + 1, y + 1, colour)


def insert_point(p):
    p.path([(0, 13), (3, 9), (7, 8)], INK)
    point(p, 7, 8)
    p.line(11, 1, 11, 7, GREEN)
    p.line(8, 4, 14, 4, GREEN)


def delete_point(p):
    p.path([(0, 13), (3, 9), (7, 8)], INK)
    point(p, 7, 8)
    p.line(8, 4, 14, 4, RED)
    p.line(8, 5, 14, 5, RED)


def corner_point(p):
    # Two handles at an angle, each free.
    p.path([(1, 14), (8, 8), (14, 14)], INK)
    p.line(8, 8, 3, 2, GREEN)
    p.line(8, 8, 14, 4, GREEN)
    p.handle(3, 2, GREEN)
    p.handle(14, 4, GREEN)
    point(p, 8, 8)


def symmetric_point(p):
    # One straight handle, equally long on both sides.
    p.path([(0, 14), (3, 10), (8, 8), (13, 10), (15, 14)], INK)
    p.line(2, 8, 14, 8, GREEN)
    p.handle(2, 8, GREEN)
    p.handle(14, 8, GREEN)
    point(p, 8, 8)


def smooth_point(p):
    # One straight handle, longer on one side.
    p.path([(0, 14), (3, 10), (8, 8), (13, 10), (15, 14)], INK)
    p.line(1, 8, 11, 8, GREEN)
    p.handle(1, 8, GREEN)
    p.handle(11, 8, GREEN)
    point(p, 8, 8)


def curve_segment(p):
    p.path([(2, 13), (3, 8), (5, 5), (8, 3), (11, 3), (13, 4)], INK)
    point(p, 2, 13)
    point(p, 13, 4)


def straight_segment(p):
    p.line(2, 13, 13, 3, INK)
    point(p, 2, 13)
    point(p, 13, 3)


PATH_POINTS = {195: insert_point, 196: delete_point, 197: corner_point, 198: symmetric_point,
               199: smooth_point, 200: curve_segment, 201: straight_segment}


def draw(painter):
    picture = Picture()
    painter(picture)
    return picture.pixels


def side_by_side(pictures):
    return [sum((rows[y] for rows in pictures), []) for y in range(SIZE)]


def write_bmp(path, rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as out:
        out.write(header + info + data)


def write_png(path, rows, scale):
    raw = bytearray()
    for row in rows:
        line = bytearray([0])
        for r, g, b in row:
            line += bytes((r, g, b)) * scale
        raw += bytes(line) * scale
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    width, height = len(rows[0]) * scale, len(rows) * scale
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b''))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'app', 'panels', 'bitmaps')
    tools = [draw(t) for t in TOOLS]
    points = {number: draw(painter) for number, painter in PATH_POINTS.items()}
    for pixels in tools + list(points.values()):
        for row in pixels:
            assert all(c not in ((128, 128, 128), (223, 223, 223)) for c in row)
    write_bmp(os.path.join(folder, 'ModeTools152.bmp'), side_by_side(tools))
    for number, pixels in points.items():
        write_bmp(os.path.join(folder, 'PathPoint%d.bmp' % number), pixels)
    if len(sys.argv) == 3 and sys.argv[1] == '--preview':
        gap = [[WHITE] * 2 for _ in range(SIZE)]
        strip = side_by_side([item for t in tools + list(points.values()) for item in (t, gap)])
        write_png(sys.argv[2], strip, 4)


if __name__ == '__main__':
    main()
