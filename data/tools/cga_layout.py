#!/usr/bin/python3
"""Converts the CGA art sources (4-colour indexed PNGs in data/cga/) and the font of
data/ega/font.png into the byte layouts the CGA build copies, written out as a C++
source defining data::cgaArt().

Usage: cga_layout.py CGA_DIR EGA_FONT_PNG OUTPUT.cpp

Sources, pixel value = colour of the mode 4 default palette (0 black, 1 cyan,
2 magenta, 3 white):
  logo.png, title.png, galaxy.png, frames.png   320x200 full-screen pictures
  portraits.png  240x400: row r (0..4) holds character r+1, column k (0..2) slot k+1
The font is the EGA one: the body of each glyph (colours 7 and 15) in colour 3, its
colour-9 border left out, at the same place in the 12x14 cell.

Layouts, two bits a pixel, the leftmost pixel of a byte in bits 7-6:
  picture   16000 bytes: rows 0, 2, ..., 198 (80 bytes each), then rows 1, 3, ..., 199
  portraits five banks of 4800 bytes, three slots of 1600 each: portrait rows 0, 2, ..., 78
            (20 bytes each), then rows 1, 3, ..., 79
  font      2128 bytes: 96 little-endian offsets (entry i = 192 + 42 * i for i < 92,
            entries 92..95 zero), 46 images of 42 bytes (7 rows of 3 bytes for glyph rows
            0, 2, ..., 12, then 7 for rows 1, 3, ..., 13), 4 zero bytes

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

CGA_PALETTE = [(0x00, 0x00, 0x00), (0x55, 0xFF, 0xFF), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0xFF)]
PICTURES = ("logo", "title", "galaxy", "frames")

EGA_GLYPH_BODY = {7, 15}
EGA_GLYPH_COLOURS = {0, 7, 9, 15}
FONT_TABLE_BYTES = 192
GLYPH_IMAGE_BYTES = 42
FONT_BLOCK_BYTES = 2128


class ArtError(Exception):
    pass


def load(path, width, height, palette=None):
    try:
        img = read_indexed_png(path)
    except (OSError, PngError) as e:
        raise ArtError(str(e)) from e
    if (img.width, img.height) != (width, height):
        raise ArtError(f"{path}: size {img.width}x{img.height}, expected {width}x{height}")
    if palette is not None:
        used = set()
        for row in img.rows:
            used.update(row)
        for c in sorted(used):
            if c >= len(palette):
                raise ArtError(f"{path}: pixel value {c} is not a colour 0..{len(palette) - 1}")
            if c >= len(img.palette) or tuple(img.palette[c]) != palette[c]:
                got = img.palette[c] if c < len(img.palette) else "missing"
                raise ArtError(f"{path}: palette entry {c} is {got}, expected {palette[c]}")
    return img.rows


def colours_in(rows, x0, y0, w, h):
    found = set()
    for y in range(y0, y0 + h):
        found.update(rows[y][x0 : x0 + w])
    return found


def packed_row(row):
    """Four pixels a byte, the leftmost in bits 7-6."""
    out = bytearray()
    for x in range(0, len(row), 4):
        out.append(row[x] << 6 | row[x + 1] << 4 | row[x + 2] << 2 | row[x + 3])
    return out


def interleaved(rows):
    """The even rows, then the odd rows, each packed."""
    return b"".join(packed_row(r) for r in rows[0::2]) + b"".join(packed_row(r) for r in rows[1::2])


def convert_picture(src, name):
    path = os.path.join(src, name + ".png")
    rows = load(path, 320, 200, CGA_PALETTE)
    missing = {0, 1, 2, 3} - colours_in(rows, 0, 0, 320, 200)
    if missing:
        raise ArtError(f"{path}: colours {sorted(missing)} are unused; a picture uses all four")
    if name == "frames":
        for what, x, y, w, h in FRAMES_BLACK_AREAS:
            if colours_in(rows, x, y, w, h) != {0}:
                raise ArtError(f"{path}: the {what} area ({x},{y}) {w}x{h} must be colour 0")
    return interleaved(rows)


def convert_portraits(src):
    path = os.path.join(src, "portraits.png")
    rows = load(path, COLUMNS * 80, CHARACTERS * 80, CGA_PALETTE)
    out = bytearray()
    for character in range(CHARACTERS):
        for slot in range(COLUMNS):
            x, y = slot * 80, character * 80
            out += interleaved([r[x : x + 80] for r in rows[y : y + 80]])
    return bytes(out)


def convert_font(path):
    rows = load(path, FONT_CELLS_PER_ROW * CELL_W, 3 * CELL_H)
    images = []
    for code in range(GLYPH_COUNT):
        x0 = (code % FONT_CELLS_PER_ROW) * CELL_W
        y0 = (code // FONT_CELLS_PER_ROW) * CELL_H
        cell = [rows[y0 + y][x0 : x0 + CELL_W] for y in range(CELL_H)]
        found = set(c for r in cell for c in r)
        if not found <= EGA_GLYPH_COLOURS:
            raise ArtError(f"{path}: glyph {code} has colours {sorted(found - EGA_GLYPH_COLOURS)}")
        body = [[3 if c in EGA_GLYPH_BODY else 0 for c in r] for r in cell]
        has_body = any(any(r) for r in body)
        if (code in BLANK_CODES) == has_body:
            raise ArtError(f"{path}: glyph {code} must be {'blank' if has_body else 'drawn'}")
        images.append(interleaved(body))
    table = bytearray()
    for i in range(96):
        offset = FONT_TABLE_BYTES + GLYPH_IMAGE_BYTES * i if i < 92 else 0
        table += offset.to_bytes(2, "little")
    block = bytes(table) + b"".join(images) + bytes(4)
    assert len(block) == FONT_BLOCK_BYTES
    return block


def main(argv):
    if len(argv) != 4:
        print("usage: cga_layout.py CGA_DIR EGA_FONT_PNG OUTPUT.cpp", file=sys.stderr)
        return 2
    src, font, out = argv[1], argv[2], argv[3]
    try:
        blobs = [(f"k{n.capitalize()}", convert_picture(src, n)) for n in PICTURES]
        blobs += [("kPortraits", convert_portraits(src)), ("kFont", convert_font(font))]
    except ArtError as e:
        print(f"cga_layout: error: {e}", file=sys.stderr)
        return 1
    write_art_cpp(out, "data/cga/*.png and data/ega/font.png by cga_layout.py", "CgaArt", "cgaArt", blobs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
