#!/usr/bin/env python3
"""Draws the device grid's LED images as GIF89a files.

Each LED is a round lamp in one colour: a grey bezel, a lens shaded from a
dark rim to a bright centre, and a highlight at the upper left. Two states
carry a mark besides their colour, so that they tell apart without it: the
unknown state a question mark, the "no device" state a slash across an
unlit lens. The images are drawn at 96 x 96 pixels and shown smaller by the
page's stylesheet (16 CSS pixels on a desk, larger on a touch screen), so
they stay sharp on screens of any pixel density. The corners are
transparent. Only the standard library is used; the GIF writer below does
its own LZW compression.

    python3 tools/make_leds.py [OUTPUT_DIR]     (default: web/)

tools/make_chrome_images.py draws these too, with the rest of the images.
"""

import math
import os
import struct
import sys

SIZE = 96
# File name, lens colour (red, green, blue), mark and whether the lens is lit.
LEDS = [
    ("led-ltBlue.gif", (0x70, 0xC8, 0xFF), "question", True),
    ("led-blue.gif", (0x1E, 0x46, 0xF0), "slash", False),
    ("led-green.gif", (0x18, 0xD0, 0x28), None, True),
    ("led-red.gif", (0xE8, 0x18, 0x18), None, True),
    ("led-yellow.gif", (0xFF, 0xD8, 0x00), None, True),
    ("led-violet.gif", (0xA0, 0x38, 0xF8), None, True),
]

TRANSPARENT = 0
BEZEL_DARK = 1
BEZEL_LIGHT = 2
MARK_DARK = 3
MARK_LIGHT = 4
FIRST_SHADE = 5
SHADES = 27  # palette entries 5..31


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def palette_for(colour, lit=True):
    """32 colours: transparent, two bezel greys, two mark colours, 27 lens
    shades dark to light (an unlit lens stops short of the white highlight)."""
    entries = [(0, 0, 0), (0x40, 0x40, 0x40), (0x9A, 0x9A, 0x9A), (0x12, 0x1A, 0x24), (0xFF, 0xFF, 0xFF)]
    dark = tuple(round(c * 0.35) for c in colour)
    for s in range(SHADES):
        k = s / (SHADES - 1)
        if k <= 0.7:
            entries.append(mix(dark, colour, k / 0.7))
        else:
            entries.append(mix(colour, (255, 255, 255), (k - 0.7) / 0.3 * (0.8 if lit else 0.25)))
    return entries


def in_question_mark(u, v):
    """Whether the point (u, v), in lens radii from the centre (v down), lies on
    a question mark: an arc open at the lower left, a stem and a dot."""
    r = math.hypot(u, v + 0.22)
    angle = math.degrees(math.atan2(v + 0.22, u))  # 0 at the right, 90 down
    if 0.24 <= r <= 0.46 and not 95 < angle < 215:
        return True
    if -0.06 <= u <= 0.1 and 0.2 <= v <= 0.42:
        return True
    return math.hypot(u - 0.02, v - 0.62) <= 0.11


def in_slash(u, v):
    """Whether (u, v) lies on a slash from the upper right to the lower left."""
    return abs(u + v) / math.sqrt(2) <= 0.13 and math.hypot(u, v) <= 0.92


def draw(mark=None):
    """Palette indices of the LED, row by row."""
    centre = (SIZE - 1) / 2
    outer, lens = SIZE * 0.475, SIZE * 0.38
    light = (centre - SIZE * 0.14, centre - SIZE * 0.15)  # where the light falls on the lens
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - centre, y - centre)
            u, v = (x - centre) / lens, (y - centre) / lens
            if d > outer:
                pixels.append(TRANSPARENT)
            elif d > lens:
                # The bezel is lit from the upper left as well.
                upper_left = (x - centre) + (y - centre) < 0
                pixels.append(BEZEL_LIGHT if upper_left else BEZEL_DARK)
            elif mark == "question" and in_question_mark(u, v):
                pixels.append(MARK_DARK)
            elif mark == "slash" and in_slash(u, v):
                pixels.append(MARK_LIGHT)
            else:
                dl = math.hypot(x - light[0], y - light[1])
                brightness = max(0.0, 1.0 - dl / (lens * 1.9))
                if dl < SIZE * 0.08:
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
    """A GIF89a image of 16 or 32 colours (the palette's length) with one
    transparent colour."""
    size_bits = 3 if len(palette) <= 16 else 4  # 2 ** (size_bits + 1) colours
    palette = list(palette) + [(0, 0, 0)] * ((2 << size_bits) - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | (size_bits << 4) | size_bits, 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    # Graphic control extension: transparency on, no delay.
    data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, transparent, 0))
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code_size = size_bits + 1
    data.append(min_code_size)
    compressed = lzw(indices, min_code_size)
    for i in range(0, len(compressed), 255):
        block = compressed[i : i + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3b"
    return bytes(data)


def write_leds(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, colour, mark, lit in LEDS:
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(gif(SIZE, SIZE, palette_for(colour, lit), draw(mark), TRANSPARENT))
        print(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_leds(os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "web")))


if __name__ == "__main__":
    main()
