#!/usr/bin/python3
"""Converts the EGA art sources in data/ega/ into the 4-colour CGA sources in data/cga/.

Run by hand after the EGA art has changed (needs PIL and numpy):
    /usr/bin/python3 data/tools/make_cga_art.py [--preview DIR] [only ...]
The PNGs it writes are committed; the build converts them with cga_layout.py.
--preview also writes 3x RGB copies, each EGA original beside its CGA twin.

The CGA colours are those of mode 4's default palette: 0 black, 1 cyan, 2 magenta,
3 white. Each picture has its own hand-chosen table from the 16 EGA colours to a CGA
"shade": one CGA colour, or two mixed through a 4x4 ordered (Bayer) pattern. Regions
of a picture have tables of their own where one table would lose a shape: the galaxy
picture's lettering (its dark blue outline kept as magenta), a portrait's background
(found by a flood fill, so the figure's own use of the same EGA colour is kept apart),
the frames' lit lamps, warning stripes and legend panel. Last, the portrait windows
and caption boxes of the frames are set to black whatever the mapping gave.
"""

import argparse
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from art_rules import PORTRAIT_DARK_RINGS  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EGA_DIR = os.path.join(HERE, "..", "ega")
CGA_DIR = os.path.join(HERE, "..", "cga")

BLACK, CYAN, MAGENTA, WHITE = 0, 1, 2, 3
CGA_RGB = [(0x00, 0x00, 0x00), (0x55, 0xFF, 0xFF), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0xFF)]
EGA_RGB = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

_B4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]])


def bayer(h, w):
    """Threshold 0..15 of each pixel in the 4x4 ordered pattern."""
    return np.tile(_B4, (h // 4 + 1, w // 4 + 1))[:h, :w]


def mix(low, high, sixteenths):
    """A shade: `high` on `sixteenths` of the 16 pattern positions, `low` on the rest."""
    return (low, high, sixteenths)


def solid(colour):
    return (colour, colour, 0)


def apply(ega, table, where=None, out=None):
    """Maps every EGA colour through `table` (EGA index -> shade), inside `where`."""
    h, w = ega.shape
    if out is None:
        out = np.zeros((h, w), np.uint8)
    if where is None:
        where = np.ones((h, w), bool)
    threshold = bayer(h, w)
    for index, shade in table.items():
        if isinstance(shade, int):
            shade = solid(shade)
        low, high, level = shade
        sel = where & (ega == index)
        out[sel] = np.where(threshold[sel] < level, high, low)
    unmapped = set(np.unique(ega[where])) - set(table)
    if unmapped:
        raise SystemExit(f"make_cga_art: no shade for EGA colours {sorted(unmapped)}")
    return out


def load_ega(name):
    return np.array(Image.open(os.path.join(EGA_DIR, name + ".png")))


def neighbours(mask):
    """Pixels next to (4-connected) a pixel of `mask`, the mask itself excluded."""
    grown = np.zeros_like(mask)
    grown[1:, :] |= mask[:-1, :]
    grown[:-1, :] |= mask[1:, :]
    grown[:, 1:] |= mask[:, :-1]
    grown[:, :-1] |= mask[:, 1:]
    return grown & ~mask


def box(shape, x, y, w, h):
    mask = np.zeros(shape, bool)
    mask[y : y + h, x : x + w] = True
    return mask


def flood(allowed, seeds):
    """The part of `allowed` 4-connected to `seeds`."""
    region = seeds & allowed
    while True:
        grown = (region | neighbours(region)) & allowed
        if (grown == region).all():
            return region
        region = grown


# --- full-screen pictures ------------------------------------------------------------

def galaxy():
    ega = load_ega("galaxy")
    letters = np.zeros(ega.shape, bool)
    letters[:50, :] = True
    # The galaxy: faint blue arms in sparse cyan, the grey dust lanes in grey (white
    # thinned with black), the cyan inner ring solid, and a magenta-to-white core.
    out = apply(ega, {
        0: BLACK, 1: mix(BLACK, CYAN, 4), 2: CYAN, 3: CYAN, 4: MAGENTA, 5: MAGENTA,
        6: mix(BLACK, MAGENTA, 8), 7: mix(CYAN, WHITE, 8), 8: mix(BLACK, WHITE, 9),
        9: CYAN, 10: mix(CYAN, WHITE, 8), 11: mix(CYAN, WHITE, 6), 12: mix(MAGENTA, WHITE, 8),
        13: MAGENTA, 14: WHITE, 15: WHITE,
    }, ~letters)
    # The lettering: cyan top, a cyan-to-magenta band, magenta bottom, white shine.
    apply(ega, {
        0: BLACK, 1: MAGENTA, 2: CYAN, 3: CYAN, 4: MAGENTA, 5: MAGENTA, 6: MAGENTA,
        7: WHITE, 8: mix(BLACK, MAGENTA, 8), 9: mix(CYAN, MAGENTA, 8), 10: CYAN, 11: CYAN,
        12: MAGENTA, 13: MAGENTA, 14: WHITE, 15: WHITE,
    }, letters, out)
    return ega, out


def title():
    ega = load_ega("title")
    out = apply(ega, {
        0: BLACK, 3: CYAN, 6: MAGENTA, 7: mix(BLACK, WHITE, 11), 8: mix(BLACK, WHITE, 6),
        11: CYAN, 15: WHITE,
    })
    return ega, out


def logo():
    ega = load_ega("logo")
    out = apply(ega, {
        0: BLACK, 3: CYAN, 4: MAGENTA, 6: MAGENTA, 7: mix(CYAN, WHITE, 8),
        14: WHITE, 15: WHITE,
    })
    return ega, out


FRAMES_BLACK_AREAS = [
    (16, 36, 80, 80), (120, 36, 80, 80), (224, 36, 80, 80),
    (124, 5, 73, 14), (20, 131, 73, 14), (124, 131, 73, 14), (228, 131, 73, 14),
    (40, 157, 241, 14),
]


# Lamp centres and whether each is lit: two on the top panel, six under each window.
FRAMES_LAMPS = [(116, 12, True), (204, 12, False)] + [
    (wx + 12 + i * 11, 124, (i + k) % 3 == 0) for k, wx in enumerate((16, 120, 224)) for i in range(6)
]


def frames():
    ega = load_ega("frames")
    # Steel: the dark grey plates black and white at a third, the light grey edges
    # cyan and white, the shine white.
    out = apply(ega, {0: BLACK, 7: mix(CYAN, WHITE, 10), 8: CYAN, 15: WHITE})
    # The lit lamps glow magenta, with their white glint kept.
    ys, xs = np.mgrid[0 : ega.shape[0], 0 : ega.shape[1]]
    for cx, cy, lit in FRAMES_LAMPS:
        if not lit:
            continue
        disc = (xs - cx) ** 2 + (ys - cy) ** 2 <= 3.6 ** 2
        apply(ega, {0: BLACK, 7: MAGENTA, 8: mix(BLACK, MAGENTA, 8), 15: WHITE}, disc, out)
    # The warning stripes beside the bottom panel in magenta and black.
    for x0 in (28, 284):
        stripes = box(ega.shape, x0, 154, 8, 43)
        apply(ega, {0: BLACK, 7: MAGENTA, 8: BLACK, 15: WHITE}, stripes, out)
    # The legend's panel darkened, so that its raised letters stand out as they do in
    # grey: cyan letters with white edges on black and cyan.
    legend = box(ega.shape, 40, 176, 241, 17)
    apply(ega, {0: BLACK, 7: CYAN, 8: mix(BLACK, CYAN, 4), 15: WHITE}, legend, out)
    for x, y, w, h in FRAMES_BLACK_AREAS:
        out[y : y + h, x : x + w] = BLACK
    return ega, out


# --- portraits -----------------------------------------------------------------------

# Per character: the figure's table, and per slot the background's EGA colour, its
# shade, and the slot's own changes to the figure's table. The backgrounds are thinned
# with black: the EGA's dark blue, grey, red and magenta would come out as bright
# cyan, white and magenta and drown the figure.
SKIN = {4: MAGENTA, 6: mix(BLACK, MAGENTA, 8), 12: mix(MAGENTA, WHITE, 10), 14: WHITE}
GREY_BG = mix(BLACK, WHITE, 4)
BLUE_BG = mix(BLACK, CYAN, 5)
RED_BG = mix(BLACK, MAGENTA, 5)
PORTRAITS = [
    # Mirela: magenta hair, pale pink skin, cyan flight suit with white trim.
    ({0: BLACK, 1: mix(BLACK, CYAN, 8), 3: CYAN, 5: MAGENTA, 7: mix(CYAN, WHITE, 8),
      8: mix(BLACK, CYAN, 8), 9: CYAN, 15: WHITE, **SKIN},
     [(1, BLUE_BG, {}), (8, GREY_BG, {}), (5, RED_BG, {})]),
    # Kobalt: white and cyan steel, magenta eyes.
    ({0: BLACK, 1: mix(BLACK, CYAN, 4), 3: CYAN, 4: MAGENTA, 7: mix(CYAN, WHITE, 8), 8: CYAN,
      9: CYAN, 12: MAGENTA, 14: WHITE, 15: WHITE},
     [(8, GREY_BG, {}), (1, BLUE_BG, {}), (4, RED_BG, {})]),
    # Zunari: cyan skin, magenta robe.
    ({0: BLACK, 1: mix(BLACK, CYAN, 8), 3: CYAN, 4: MAGENTA, 5: MAGENTA, 6: mix(BLACK, MAGENTA, 8),
      8: mix(BLACK, CYAN, 4), 9: CYAN, 12: mix(MAGENTA, WHITE, 8), 14: WHITE, 15: WHITE},
     [(8, GREY_BG, {}), (1, mix(BLACK, CYAN, 4), {}), (4, RED_BG, {})]),
    # Holgar: white beard, magenta leather cap, cyan goggles, and a ruddier skin than
    # Mirela's, so that his face stands apart from the beard.
    ({0: BLACK, 1: CYAN, 3: CYAN, 7: mix(CYAN, WHITE, 8), 8: mix(BLACK, CYAN, 8), 9: CYAN,
      15: WHITE, **SKIN, 12: mix(MAGENTA, WHITE, 5), 14: mix(MAGENTA, WHITE, 12)},
     [(8, GREY_BG, {}), (4, RED_BG, {}), (1, BLUE_BG, {})]),
    # Mentax: a magenta brain in a glass sphere on a white collar; the third sphere
    # glows dark red inside, here dark magenta behind the brighter brain.
    ({0: BLACK, 1: mix(BLACK, CYAN, 8), 3: CYAN, 4: MAGENTA, 5: MAGENTA, 6: mix(BLACK, MAGENTA, 8),
      7: mix(CYAN, WHITE, 8), 8: mix(BLACK, CYAN, 8), 9: CYAN, 12: mix(MAGENTA, WHITE, 6),
      14: WHITE, 15: WHITE},
     [(1, BLUE_BG, {}), (5, RED_BG, {}), (4, RED_BG, {4: mix(BLACK, MAGENTA, 6)})]),
]


def portrait_background(tile, colour):
    """The background: its own colour and black, reached from just inside the black
    rings every portrait keeps at its edge (which stay black whatever the table)."""
    r = PORTRAIT_DARK_RINGS
    inner = np.zeros(tile.shape, bool)
    inner[r:-r, r:-r] = True
    border = inner & ~box(tile.shape, r + 1, r + 1, tile.shape[1] - 2 * r - 2,
                          tile.shape[0] - 2 * r - 2)
    return flood(((tile == colour) | (tile == 0)) & inner, border)


def portraits():
    ega = load_ega("portraits")
    out = np.zeros(ega.shape, np.uint8)
    for c, (figure, backgrounds) in enumerate(PORTRAITS):
        for k, (bg_colour, bg_shade, changes) in enumerate(backgrounds):
            tile = ega[c * 80 : c * 80 + 80, k * 80 : k * 80 + 80]
            bg = portrait_background(tile, bg_colour)
            cga = apply(tile, {**figure, **changes}, ~bg)
            apply(tile, {0: BLACK, bg_colour: bg_shade}, bg, cga)
            out[c * 80 : c * 80 + 80, k * 80 : k * 80 + 80] = cga
    return ega, out


MAKERS = {"logo": logo, "title": title, "galaxy": galaxy, "frames": frames,
          "portraits": portraits}


def save_indexed(path, pixels):
    img = Image.fromarray(pixels.astype(np.uint8), "P")
    flat = [v for rgb in CGA_RGB for v in rgb]
    img.putpalette(flat)
    img.save(path, bits=2, optimize=False)


def preview(path, ega, cga, scale=3):
    left = np.array(EGA_RGB, np.uint8)[ega]
    right = np.array(CGA_RGB, np.uint8)[cga]
    gap = np.full((ega.shape[0], 4, 3), 128, np.uint8)
    both = np.concatenate([left, gap, right], axis=1)
    img = Image.fromarray(both, "RGB")
    img.resize((img.width * scale, img.height * scale), Image.NEAREST).save(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preview", help="directory for 3x RGB previews (EGA beside CGA)")
    ap.add_argument("only", nargs="*", help="names to make (default: all)")
    args = ap.parse_args()
    os.makedirs(CGA_DIR, exist_ok=True)
    for name in args.only or list(MAKERS):
        ega, cga = MAKERS[name]()
        save_indexed(os.path.join(CGA_DIR, name + ".png"), cga)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            preview(os.path.join(args.preview, name + ".png"), ega, cga)
        print(f"wrote {name}.png {cga.shape[1]}x{cga.shape[0]}")


if __name__ == "__main__":
    main()
