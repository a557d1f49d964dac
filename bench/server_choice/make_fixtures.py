#!/usr/bin/env python3
"""Writes the two frames the servers publish, in the page's frame format
(src/driver/view/browser/page_protocol.h): key.bin, the whole 1024x768
picture of a few hundred lines, and delta.bin, the rectangle that one more
line changed. Seeded, so the files are the same on every run; they are kept
in fixtures/ and this is only run again to change them."""
import os
import random
import struct
import zlib

W, H = 1024, 768


def line(pixels, x0, y0, x1, y1, colour):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        pixels[y0 * W + x0] = colour
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def packed(pixels, x, y, w, h):
    rows = bytearray()
    for row in range(y, y + h):
        start = row * W + x
        cells = pixels[start:start + w] + bytearray(w % 2)
        rows += bytes((cells[i] << 4) | cells[i + 1] for i in range(0, len(cells), 2))
    return zlib.compress(bytes(rows), 6)


def frame(seq, flags, rect, data):
    x, y, w, h = rect
    head = struct.pack("<BBIHHH", ord("F"), flags, seq, W, H, 1)
    return head + struct.pack("<HHHHI", x, y, w, h, len(data)) + data


def main():
    rng = random.Random(1)
    pixels = bytearray(W * H)  # colour 0, the background
    for _ in range(300):
        line(pixels, rng.randrange(W), rng.randrange(H), rng.randrange(W), rng.randrange(H),
             rng.randrange(1, 16))
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
    with open(os.path.join(here, "key.bin"), "wb") as out:
        out.write(frame(300, 1, (0, 0, W, H), packed(pixels, 0, 0, W, H)))
    # One more line, as one command draws it: the frame holds only its rows.
    x0, y0, x1, y1 = 200, 380, 760, 410
    line(pixels, x0, y0, x1, y1, 4)
    rect = (0, y0, W, y1 - y0 + 1)
    with open(os.path.join(here, "delta.bin"), "wb") as out:
        out.write(frame(301, 0, rect, packed(pixels, *rect)))


if __name__ == "__main__":
    main()
