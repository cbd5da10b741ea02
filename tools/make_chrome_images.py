#!/usr/bin/env python3
"""Draws the images of the demo page: the small images that the demo site's
page chrome links to (the clock, sunrise and sunset icons, the logo, a
temperature image for every whole degree from -40 to 120 F, the menu icons,
the 1-pixel skip-link images and the site's favicon) under demo/site/html/,
and the grid's LED images (tools/make_leds.py) under web/. The folders may
be given as the first and second argument. The logo is a GIF image under the
name the page header uses for it (browsers go by the image data).

    python3 tools/make_chrome_images.py [HTML_DIR [WEB_DIR]]
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_leds import gif, write_leds  # noqa: E402

PALETTE = [
    (0, 0, 0), (255, 255, 255), (29, 49, 73), (44, 74, 107), (255, 210, 122), (255, 170, 40),
    (200, 60, 40), (120, 190, 255), (220, 220, 220), (90, 90, 90), (60, 160, 80), (255, 240, 200),
    (150, 150, 150), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
TRANSPARENT = 15


def canvas(w, h, fill=TRANSPARENT):
    return [[fill] * w for _ in range(h)]


def disc(px, cx, cy, r, colour):
    for y, row in enumerate(px):
        for x in range(len(row)):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                row[x] = colour


def line(px, x0, y0, x1, y1, colour):
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        if 0 <= y < len(px) and 0 <= x < len(px[0]):
            px[y][x] = colour


def rect(px, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            px[y][x] = colour


def clock():
    px = canvas(25, 25)
    disc(px, 12, 12, 11, 9)
    disc(px, 12, 12, 9, 1)
    line(px, 12, 12, 12, 5, 0)
    line(px, 12, 12, 17, 14, 6)
    return px


def sun(rising):
    px = canvas(25, 25)
    disc(px, 12, 17, 7, 5)
    for a in range(0, 181, 30):
        r = math.radians(a)
        line(px, 12 + 9 * math.cos(r), 17 - 9 * math.sin(r), 12 + 11 * math.cos(r), 17 - 11 * math.sin(r), 4)
    rect(px, 0, 18, 25, 25, TRANSPARENT)
    rect(px, 0, 18, 25, 19, 3)
    tip, tail = (2, 7) if rising else (7, 2)
    line(px, 12, tail + 0, 12, tip, 0)
    line(px, 12, tip, 10, tip + (2 if rising else -2), 0)
    line(px, 12, tip, 14, tip + (2 if rising else -2), 0)
    return px


# Blocky 3x5 letters and digits.
FONT = {
    "C": ["111", "100", "100", "100", "111"], "O": ["111", "101", "101", "101", "111"],
    "R": ["110", "101", "110", "101", "101"], "V": ["101", "101", "101", "101", "010"],
    "A": ["010", "101", "111", "101", "101"], "N": ["101", "111", "111", "111", "101"],
    "E": ["111", "100", "110", "100", "111"], "F": ["111", "100", "110", "100", "100"],
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "011", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    "-": ["000", "000", "111", "000", "000"], "°": ["010", "101", "010", "000", "000"],
}


def text(px, x, y, chars, colour, sx=2, sy=4, gap=1):
    """Draws `chars` from (x, y), each dot sx by sy pixels; returns the x after them."""
    for ch in chars:
        for dy, bits in enumerate(FONT[ch]):
            for dx, b in enumerate(bits):
                if b == "1":
                    rect(px, x + dx * sx, y + dy * sy, x + dx * sx + sx, y + dy * sy + sy, colour)
        x += 3 * sx + gap * sx
    return x


def logo():
    px = canvas(133, 25, 2)
    for i, x in enumerate(range(6, 50, 9)):
        disc(px, x + 3, 12, 3, [10, 6, 4, 7, 12][i % 5])
    text(px, 56, 3, "CORVANE", 1, gap=2)
    return px


TEMPERATURES = range(-40, 121)  # every whole degree the demo's weather can report, in F


def temperature(degrees):
    """A thermometer filled by the temperature (-40 F empty, 120 F full; blue
    at freezing or below, red above) and the degrees in white, for the
    logo bar's dark background."""
    px = canvas(56, 25)
    rect(px, 3, 2, 8, 18, 8)
    colour = 7 if degrees <= 32 else 6
    top = 17 - round((degrees - TEMPERATURES[0]) / (TEMPERATURES[-1] - TEMPERATURES[0]) * 14)
    rect(px, 4, top, 7, 18, colour)
    disc(px, 5, 19, 4, colour)
    text(px, 13, 5, str(degrees) + "\u00b0F", 1, sx=2, sy=3)
    return px


def png(width, height, rgba):
    """A PNG image of 8-bit RGBA pixels (rows of bytes)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rgba)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def favicon():
    """The site's icon: four LEDs (on, off, dimmed, on) of the grid, 32 x 32,
    as an ICO file holding one PNG image."""
    size = 32
    colours = [(0x18, 0xD0, 0x28), (0xE8, 0x18, 0x18), (0xFF, 0xD8, 0x00), (0x18, 0xD0, 0x28)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            i = (y >= 16) * 2 + (x >= 16)
            cx, cy = (x % 16) - 7.5, (y % 16) - 7.5
            d = math.hypot(cx, cy)
            # Four sub-samples a pixel, for smooth edges.
            cover = sum(math.hypot(cx + ox, cy + oy) <= 7.2 for ox in (-0.25, 0.25) for oy in (-0.25, 0.25)) / 4
            r, g, b = colours[i] if d <= 5.6 else (0x50, 0x50, 0x50)
            row += [r, g, b, round(255 * cover)]
        rows.append(row)
    image = png(size, size, [bytes(r) for r in rows])
    header = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return header + image


def menu_icon(colour):
    px = canvas(30, 30)
    rect(px, 3, 3, 27, 27, colour)
    rect(px, 7, 9, 23, 11, 1)
    rect(px, 7, 14, 23, 16, 1)
    rect(px, 7, 19, 23, 21, 1)
    return px


def write(path, px):
    h, w = len(px), len(px[0])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(gif(w, h, PALETTE, [c for row in px for c in row], TRANSPARENT))
    print(path)


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "demo", "site", "html"))
    web = os.path.normpath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "web"))
    write(os.path.join(out, "clock.gif"), clock())
    write(os.path.join(out, "sunrise.gif"), sun(True))
    write(os.path.join(out, "sunset.gif"), sun(False))
    write(os.path.join(out, "kesmall.jpg"), logo())
    for degrees in TEMPERATURES:
        write(os.path.join(out, "weathericons", "dewpoint", "t%d.gif" % degrees), temperature(degrees))
    write(os.path.join(out, "images", "menu-home.gif"), menu_icon(10))
    write(os.path.join(out, "images", "menu-devices.gif"), menu_icon(3))
    write(os.path.join(out, "images", "blank.gif"), canvas(1, 1))
    write(os.path.join(out, "images", "cancel.gif"), canvas(1, 1))
    write_bytes(os.path.join(out, "favicon.ico"), favicon())
    write_leds(web)


if __name__ == "__main__":
    main()
