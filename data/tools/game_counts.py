"""The game's counts as the program has them: read from records/GameCounts.h, the one
place they are written, so the layout of the pictures follows the program."""

import os
import re

_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "records",
                       "GameCounts.h")


def _read(name):
    with open(_HEADER, encoding="utf-8") as f:
        found = re.search(r"\b%s\s*=\s*(\d+)\s*;" % name, f.read())
    if not found:
        raise SystemExit(f"{_HEADER}: no {name}")
    return int(found.group(1))


CHARACTERS = _read("kCharacters")  # portrait banks, one row of portraits.png each
COLUMNS = _read("kColumns")  # portraits of a character, side by side
