#!/usr/bin/python3
"""Composes the screens as the program shows them, from the PNGs in data/ega/ and
data/text/messages.txt, for looking at the art in place (needs PIL and numpy):

    /usr/bin/python3 data/tools/preview_screens.py OUT_DIR [character] [column]

Writes selection.png (FramesPicture with portraits, highlight box and captions),
names.png (name-entry box over GalaxyPicture) and scores.png (the score table),
scaled 3x.
"""

import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import egapaint as ep  # noqa: E402
import text_table  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EGA = os.path.join(HERE, "..", "ega")


def load(name):
    return np.array(Image.open(os.path.join(EGA, name + ".png")))


def draw_string(cv, font, x, y, codes):
    for code in codes:
        gx, gy = (code % 16) * 12, (code // 16) * 14
        cell = font[gy : gy + 14, gx : gx + 12]
        region = cv[y : y + 14, x : x + 12]
        region[cell != 0] = cell[cell != 0]
        x += 12


def selection(character, column):
    strings = text_table.parse(os.path.join(HERE, "..", "text", "messages.txt"))
    cv = load("frames").copy()
    sheet = load("portraits")
    font = load("font")
    for k, x in enumerate((16, 120, 224)):
        cv[36:116, x : x + 80] = sheet[(character - 1) * 80 : character * 80, k * 80 : k * 80 + 80]
    left = (16, 120, 224)[column - 1]
    cv[36, left : left + 80] = 15
    cv[115, left : left + 80] = 15
    cv[36:116, left] = 15
    cv[36:116, left + 79] = 15
    caps = strings[2 + 5 * (character - 1) : 7 + 5 * (character - 1)]
    places = [(124, 5, 73), (20, 131, 73), (124, 131, 73), (228, 131, 73), (40, 157, 241)]
    for (x, y, w), codes in zip(places, caps):
        cv[y : y + 14, x : x + w] = 0
        draw_string(cv, font, x, y, codes)
    return cv


def name_entry():
    strings = text_table.parse(os.path.join(HERE, "..", "text", "messages.txt"))
    cv = load("galaxy").copy()
    font = load("font")
    cv[60:132, 44:261] = 9
    cv[61, 45:260] = 0
    cv[130, 45:260] = 0
    cv[61:131, 45] = 0
    cv[61:131, 259] = 0
    draw_string(cv, font, 64, 70, strings[0])
    draw_string(cv, font, 60, 90, strings[1])
    cv[110:122, 108:205] = 9
    draw_string(cv, font, 108, 110, text_table.parse_line("ACE"))
    return cv


def scores():
    cv = load("galaxy").copy()
    font = load("font")
    names = ["MIRELA", "KOBALT", "ZUNARI", "HOLGAR", "MENTAX"]
    for i, (name, score) in enumerate(zip(names, (9000, 7500, 5210, 3300, 1200))):
        draw_string(cv, font, 60, 70 + 20 * i, text_table.parse_line(name))
        draw_string(cv, font, 180, 70 + 20 * i, text_table.parse_line(f"{score:05d}"))
    draw_string(cv, font, 128, 170, text_table.parse_line("04250"))
    return cv


def main():
    out = sys.argv[1]
    character = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    column = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    os.makedirs(out, exist_ok=True)
    ep.preview(os.path.join(out, "selection.png"), selection(character, column))
    ep.preview(os.path.join(out, "names.png"), name_entry())
    ep.preview(os.path.join(out, "scores.png"), scores())


if __name__ == "__main__":
    main()
