#!/usr/bin/env python3
"""Draws the small images that the demo site's page chrome links to: the
clock, sunrise and sunset icons, the logo, the temperature icon, the menu
icons and the 1-pixel skip-link images. Writes them under demo/site/html/
(or the folder given as the first argument). The logo is a GIF image under
the name the page header uses for it (browsers go by the image data)."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_leds import gif  # noqa: E402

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


def logo():
    px = canvas(133, 25, 2)
    for i, x in enumerate(range(6, 50, 9)):
        disc(px, x + 3, 12, 3, [10, 6, 4, 7, 12][i % 5])
    # "CORVANE" in blocky 3x5 letters, scaled twice.
    font = {
        "C": ["111", "100", "100", "100", "111"], "O": ["111", "101", "101", "101", "111"],
        "R": ["110", "101", "110", "101", "101"], "V": ["101", "101", "101", "101", "010"],
        "A": ["010", "101", "111", "101", "101"], "N": ["101", "111", "111", "111", "101"],
        "E": ["111", "100", "110", "100", "111"],
    }
    x = 56
    for ch in "CORVANE":
        for dy, bits in enumerate(font[ch]):
            for dx, b in enumerate(bits):
                if b == "1":
                    rect(px, x + dx * 2, 3 + dy * 4, x + dx * 2 + 2, 3 + dy * 4 + 4, 1)
        x += 10
    return px


def thermometer():
    px = canvas(25, 25)
    rect(px, 10, 2, 15, 18, 8)
    rect(px, 11, 9, 14, 18, 6)
    disc(px, 12, 19, 4, 6)
    return px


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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "demo", "site", "html"))
    write(os.path.join(out, "clock.gif"), clock())
    write(os.path.join(out, "sunrise.gif"), sun(True))
    write(os.path.join(out, "sunset.gif"), sun(False))
    write(os.path.join(out, "kesmall.jpg"), logo())
    write(os.path.join(out, "weathericons", "dewpoint", "t54.gif"), thermometer())
    write(os.path.join(out, "images", "menu-home.gif"), menu_icon(10))
    write(os.path.join(out, "images", "menu-devices.gif"), menu_icon(3))
    write(os.path.join(out, "images", "blank.gif"), canvas(1, 1))
    write(os.path.join(out, "images", "cancel.gif"), canvas(1, 1))


if __name__ == "__main__":
    main()
