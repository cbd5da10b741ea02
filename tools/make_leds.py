#!/usr/bin/env python3
"""Draws the device grid's LED images as small GIF89a files.

Each LED is a 16x16 round lamp in one colour: a grey bezel, a lens shaded
from a dark rim to a bright centre, and a small highlight at the upper left.
The corners are transparent. Only the standard library is used; the GIF
writer below does its own LZW compression.

    python3 tools/make_leds.py [OUTPUT_DIR]     (default: web/)
"""

import math
import os
import struct
import sys

SIZE = 16
# File name and lens colour (red, green, blue).
LEDS = [
    ("led-ltBlue.gif", (0x70, 0xC8, 0xFF)),
    ("led-blue.gif", (0x1E, 0x46, 0xF0)),
    ("led-green.gif", (0x18, 0xD0, 0x28)),
    ("led-red.gif", (0xE8, 0x18, 0x18)),
    ("led-yellow.gif", (0xFF, 0xD8, 0x00)),
    ("led-violet.gif", (0xA0, 0x38, 0xF8)),
]

TRANSPARENT = 0
BEZEL_DARK = 1
BEZEL_LIGHT = 2
FIRST_SHADE = 3
SHADES = 13  # palette entries 3..15


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def palette_for(colour):
    """16 colours: transparent, two bezel greys, 13 lens shades dark to light."""
    entries = [(0, 0, 0), (0x40, 0x40, 0x40), (0x9A, 0x9A, 0x9A)]
    dark = tuple(round(c * 0.35) for c in colour)
    for s in range(SHADES):
        k = s / (SHADES - 1)
        if k <= 0.7:
            entries.append(mix(dark, colour, k / 0.7))
        else:
            entries.append(mix(colour, (255, 255, 255), (k - 0.7) / 0.3 * 0.8))
    return entries


def draw():
    """Palette indices of the LED, row by row (the same shape for every colour)."""
    centre = (SIZE - 1) / 2
    outer, lens = 7.6, 6.1
    light = (centre - 2.2, centre - 2.4)  # where the light falls on the lens
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - centre, y - centre)
            if d > outer:
                pixels.append(TRANSPARENT)
            elif d > lens:
                # The bezel is lit from the upper left as well.
                upper_left = (x - centre) + (y - centre) < 0
                pixels.append(BEZEL_LIGHT if upper_left else BEZEL_DARK)
            else:
                dl = math.hypot(x - light[0], y - light[1])
                brightness = max(0.0, 1.0 - dl / (lens * 1.9))
                if dl < 1.3:
                    brightness = 1.0
                shade = min(SHADES - 1, int(brightness * (SHADES - 1) + 0.5))
                pixels.append(FIRST_SHADE + shade)
    return pixels


def lzw(indices, min_code_size):
    """GIF's variable-width LZW, codes packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    current = (indices[0],)
    for pixel in indices[1:]:
        extended = current + (pixel,)
        if extended in table:
            current = extended
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[extended] = next_code
            next_code += 1
            # The decoder widens its codes once the next free code no longer
            # fits; it adds its entries one code later than we do.
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        current = (pixel,)
    emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(width, height, palette, indices, transparent):
    size_bits = 3  # 2 ** (3 + 1) = 16 colours
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | (size_bits << 4) | size_bits, 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    # Graphic control extension: transparency on, no delay.
    data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, transparent, 0))
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code_size = 4
    data.append(min_code_size)
    compressed = lzw(indices, min_code_size)
    for i in range(0, len(compressed), 255):
        block = compressed[i : i + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3b"
    return bytes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "web"))
    os.makedirs(out_dir, exist_ok=True)
    pixels = draw()
    for name, colour in LEDS:
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(gif(SIZE, SIZE, palette_for(colour), pixels, TRANSPARENT))
        print(path)


if __name__ == "__main__":
    main()
