#!/usr/bin/env python3
"""Draws the program's icon, a memory module, into memrelease.ico and memrelease*.png.

The ICO holds one 32x32 image in the standard 16-colour palette (4 bits a pixel) with a
transparency (AND) mask, as the Windows build's MAINICON; memrelease.png is the same picture for
Linux desktops, and memrelease-64/-128/-256.png are it pixel-doubled (each pixel a 2x2, 4x4 or
8x8 square, no smoothing), so launchers on high-DPI screens show it crisp. The output depends on
nothing but this file. Run it from anywhere: python3 res/make_icon.py
"""
import os
import struct
import zlib

# The standard 16-colour palette, by index.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREEN, TEAL, GRAY, LIME, YELLOW, WHITE, SILVER = 0, 2, 6, 8, 10, 11, 15, 7
SIZE = 32
CLEAR = None  # a transparent pixel


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # An upward arrow in lime over the module: memory set free.
    for row in range(7):
        rect(16 - row, 1 + row, 15 + row, 1 + row, LIME)
    rect(13, 8, 18, 11, LIME)
    # The module's board, outlined in black, with a notch in its lower edge.
    rect(1, 12, 30, 28, BLACK)
    rect(2, 13, 29, 27, GREEN)
    rect(11, 26, 12, 28, CLEAR)
    # Four chips with a grey top edge.
    for x0 in (4, 10, 17, 23):
        rect(x0, 15, x0 + 4, 21, BLACK)
        rect(x0, 15, x0 + 4, 15, GRAY)
    # Gold contacts along the lower edge.
    for x in range(3, 29, 2):
        if x not in (11, 12):
            rect(x, 24, x, 27, YELLOW)
    # A white label strip and a teal mark on it.
    rect(4, 13, 27, 13, WHITE)
    rect(14, 13, 17, 13, TEAL)
    return px


def ico(px):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = px[y]
        for x in range(0, SIZE, 2):
            hi, lo = (row[x] or 0), (row[x + 1] or 0)
            xor.append((hi << 4) | lo)
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is CLEAR else 0)
        mask += struct.pack(">I", bits)  # 32 bits: one row, already 4-byte aligned
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png(px, scale=1):
    """The picture as an RGBA PNG, each pixel repeated scale times across and down."""
    raw = bytearray()
    for row in px:
        line = bytearray()
        for colour in row:
            rgba = bytes((0, 0, 0, 0)) if colour is CLEAR else bytes(PALETTE[colour]) + b"\xff"
            line += rgba * scale
        raw += (b"\x00" + line) * scale  # each row starts with filter type 0 (none)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE * scale, SIZE * scale, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    picture = draw()
    with open(os.path.join(here, "memrelease.ico"), "wb") as out:
        out.write(ico(picture))
    with open(os.path.join(here, "memrelease.png"), "wb") as out:
        out.write(png(picture))
    for scale in (2, 4, 8):
        with open(os.path.join(here, f"memrelease-{SIZE * scale}.png"), "wb") as out:
            out.write(png(picture, scale))
