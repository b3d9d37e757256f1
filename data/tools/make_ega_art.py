#!/usr/bin/python3
"""Generates the EGA art sources in data/ega/ as indexed PNGs in the default palette.

Run by hand after changing the art code (needs PIL and numpy):
    /usr/bin/python3 data/tools/make_ega_art.py [--preview DIR] [only ...]
The PNGs it writes are committed; the build converts them with ega_layout.py.
--preview also writes RGB copies scaled 3x for looking at the result.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art_font  # noqa: E402
import art_frames  # noqa: E402
import art_galaxy  # noqa: E402
import art_logo  # noqa: E402
import art_portraits  # noqa: E402
import art_title  # noqa: E402
import egapaint as ep  # noqa: E402

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ega")

MAKERS = {
    "font": art_font.font_sheet,
    "frames": art_frames.make,
    "galaxy": art_galaxy.make,
    "logo": art_logo.make,
    "title": art_title.make,
    "portraits": art_portraits.make_sheet,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preview", help="directory for 3x RGB previews")
    ap.add_argument("only", nargs="*", help="names to make (default: all)")
    args = ap.parse_args()
    names = args.only or list(MAKERS)
    for name in names:
        cv = MAKERS[name]()
        ep.save_png(os.path.join(OUT_DIR, name + ".png"), cv)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            ep.preview(os.path.join(args.preview, name + ".png"), cv, 3)
        print(f"wrote {name}.png {cv.shape[1]}x{cv.shape[0]}")


if __name__ == "__main__":
    main()
