#!/usr/bin/python3
"""Converts the EGA art sources (indexed PNGs in data/ega/) into the planar byte
layouts the EGA build blits, written out as a C++ source defining data::egaArt().

Usage: ega_layout.py SOURCE_DIR OUTPUT.cpp

Sources, pixel value = colour index of the default 16-colour palette:
  logo.png, title.png, galaxy.png, frames.png   320x200 full-screen pictures
  portraits.png  240x400: row r (0..4) holds character r+1, column k (0..2) slot k+1,
                 each portrait 80x80
  font.png       192x42: 16 cells of 12x14 per row, cell n = glyph code n (0..45),
                 cells 46 and 47 empty

Any source that breaks the rules below stops the build with a message naming the
file and the fault.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from art_cpp import write_art_cpp  # noqa: E402
from game_counts import CHARACTERS, COLUMNS  # noqa: E402
from art_rules import (  # noqa: E402
    BLANK_CODES,
    CELL_H,
    CELL_W,
    FONT_CELLS_PER_ROW,
    FRAMES_BLACK_AREAS,
    GLYPH_COUNT,
)
from indexed_png import PngError, read_indexed_png  # noqa: E402

EGA_PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# Each picture uses exactly these colours, every one of them.
PICTURE_COLOURS = {
    "logo": {0, 3, 4, 6, 7, 14, 15},
    "title": {0, 3, 6, 7, 8, 11, 15},
    "galaxy": set(range(16)),
    "frames": {0, 7, 8, 15},
}
# Each portrait stays within this set; the fifteen together use all of it.
PORTRAIT_COLOURS = {0, 1, 3, 4, 5, 6, 7, 8, 9, 12, 14, 15}
GLYPH_COLOURS = {9, 7, 15}  # border, body, highlight; 0 is transparent

# Box (first column, last column, first row, last row) each glyph must stay in.
MARK_BOXES = {10: (2, 7, 5, 9), 11: (1, 7, 6, 8), 12: (4, 7, 3, 10), 13: (2, 8, 3, 10)}
GLYPH_BOX = (1, 10, 1, 12)


class ArtError(Exception):
    pass


def load(path, width, height):
    try:
        img = read_indexed_png(path)
    except (OSError, PngError) as e:
        raise ArtError(str(e)) from e
    if (img.width, img.height) != (width, height):
        raise ArtError(f"{path}: size {img.width}x{img.height}, expected {width}x{height}")
    used = set()
    for row in img.rows:
        used.update(row)
    for c in sorted(used):
        if c >= 16:
            raise ArtError(f"{path}: pixel value {c} is not an EGA colour index (0..15)")
        if c >= len(img.palette) or tuple(img.palette[c]) != EGA_PALETTE[c]:
            got = img.palette[c] if c < len(img.palette) else "missing"
            raise ArtError(
                f"{path}: palette entry {c} is {got}, expected the EGA colour {EGA_PALETTE[c]}"
            )
    return img.rows


def colours_in(rows, x0, y0, w, h):
    found = set()
    for y in range(y0, y0 + h):
        found.update(rows[y][x0 : x0 + w])
    return found


def check_exact_colours(path, used, wanted):
    extra = used - wanted
    missing = wanted - used
    if extra:
        raise ArtError(f"{path}: colours {sorted(extra)} are outside the set {sorted(wanted)}")
    if missing:
        raise ArtError(f"{path}: colours {sorted(missing)} of the set {sorted(wanted)} are unused")


def planar(rows, x0, y0, w, h):
    """Four bit planes then the mask plane, each h rows of w/8 bytes, bit 7 leftmost."""
    planes = [bytearray() for _ in range(5)]
    for y in range(y0, y0 + h):
        row = rows[y]
        for bx in range(x0, x0 + w, 8):
            bits = [0, 0, 0, 0, 0]
            for i in range(8):
                c = row[bx + i]
                bit = 0x80 >> i
                for p in range(4):
                    if c & (1 << p):
                        bits[p] |= bit
                if c:
                    bits[4] |= bit
            for p in range(5):
                planes[p].append(bits[p])
    return b"".join(planes)


def convert_picture(src, name):
    path = os.path.join(src, name + ".png")
    rows = load(path, 320, 200)
    check_exact_colours(path, colours_in(rows, 0, 0, 320, 200), PICTURE_COLOURS[name])
    if name == "frames":
        for what, x, y, w, h in FRAMES_BLACK_AREAS:
            if colours_in(rows, x, y, w, h) != {0}:
                raise ArtError(f"{path}: the {what} area ({x},{y}) {w}x{h} must be colour 0")
    return planar(rows, 0, 0, 320, 200)


def convert_portraits(src):
    path = os.path.join(src, "portraits.png")
    rows = load(path, COLUMNS * 80, CHARACTERS * 80)
    out = bytearray()
    union = set()
    for character in range(CHARACTERS):
        for slot in range(COLUMNS):
            x, y = slot * 80, character * 80
            used = colours_in(rows, x, y, 80, 80)
            extra = used - PORTRAIT_COLOURS
            if extra:
                raise ArtError(
                    f"{path}: portrait {slot + 1} of character {character + 1} uses colours "
                    f"{sorted(extra)} outside {sorted(PORTRAIT_COLOURS)}"
                )
            union |= used
            out += planar(rows, x, y, 80, 80)
    if union != PORTRAIT_COLOURS:
        raise ArtError(
            f"{path}: colours {sorted(PORTRAIT_COLOURS - union)} of the portrait set are unused"
        )
    return bytes(out)


def glyph_cells(path, rows):
    cells = []
    for n in range(FONT_CELLS_PER_ROW * 3):
        x0 = (n % FONT_CELLS_PER_ROW) * CELL_W
        y0 = (n // FONT_CELLS_PER_ROW) * CELL_H
        cell = [rows[y0 + y][x0 : x0 + CELL_W] for y in range(CELL_H)]
        if n >= GLYPH_COUNT:
            if any(any(r) for r in cell):
                raise ArtError(f"{path}: cell {n} holds pixels but there is no glyph code {n}")
            continue
        cells.append(cell)
    return cells


def check_glyph(path, code, cell):
    opaque = [(x, y) for y in range(CELL_H) for x in range(CELL_W) if cell[y][x]]
    if code in BLANK_CODES:
        if opaque:
            raise ArtError(f"{path}: glyph {code} must be blank")
        return
    if not opaque:
        raise ArtError(f"{path}: glyph {code} is empty")
    x0, x1, y0, y1 = MARK_BOXES.get(code, GLYPH_BOX)
    for x, y in opaque:
        c = cell[y][x]
        if c not in GLYPH_COLOURS:
            raise ArtError(
                f"{path}: glyph {code} pixel ({x},{y}) has colour {c}, allowed {sorted(GLYPH_COLOURS)}"
            )
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            raise ArtError(
                f"{path}: glyph {code} pixel ({x},{y}) lies outside its box, "
                f"columns {x0}..{x1}, rows {y0}..{y1}"
            )


def convert_font(src):
    path = os.path.join(src, "font.png")
    rows = load(path, FONT_CELLS_PER_ROW * CELL_W, 3 * CELL_H)
    cells = glyph_cells(path, rows)
    images = []
    for code, cell in enumerate(cells):
        check_glyph(path, code, cell)
        for shift in (0, 4):
            wide = [[0] * 16 for _ in range(CELL_H)]
            for y in range(CELL_H):
                for x in range(CELL_W):
                    wide[y][x + shift] = cell[y][x]
            images.append(planar(wide, 0, 0, 16, CELL_H))
    table = bytearray()
    base = 192
    for i in range(96):
        offset = base + 140 * i if i < len(images) else 0
        table += offset.to_bytes(2, "little")
    return bytes(table) + b"".join(images)


def main(argv):
    if len(argv) != 3:
        print("usage: ega_layout.py SOURCE_DIR OUTPUT.cpp", file=sys.stderr)
        return 2
    src, out = argv[1], argv[2]
    try:
        blobs = [
            ("kLogo", convert_picture(src, "logo")),
            ("kTitle", convert_picture(src, "title")),
            ("kGalaxy", convert_picture(src, "galaxy")),
            ("kFrames", convert_picture(src, "frames")),
            ("kPortraits", convert_portraits(src)),
            ("kFont", convert_font(src)),
        ]
    except ArtError as e:
        print(f"ega_layout: error: {e}", file=sys.stderr)
        return 1
    write_art_cpp(out, "data/ega/*.png by ega_layout.py", "EgaArt", "egaArt", blobs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
