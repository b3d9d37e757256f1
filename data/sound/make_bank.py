#!/usr/bin/env python3
"""Builds the FM instrument bank: reads bank.txt, writes the bank in BNK version 1.0 and a
C++ source holding the same bytes.

    make_bank.py BANK.txt [--bnk OUT.bnk] [--cpp OUT.cpp]

bank.txt describes families of two-operator voices and the programs built on them; the
format is described in README.md beside this file. Standard library only.
"""

import argparse
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cpp_array import write_cpp_array  # noqa: E402

ENTRIES = 160  # name records in the bank; the used ones come first
NAME_OFFSET = 0x1C
DATA_OFFSET = NAME_OFFSET + 12 * ENTRIES  # 0x79C
RECORD_SIZE = 30

# The thirteen bytes of one operator, in file order, with their largest values.
OPERATOR_FIELDS = [("ksl", 3), ("mul", 15), ("fb", 7), ("ar", 15), ("sl", 15), ("eg", 1),
                   ("dr", 15), ("rr", 15), ("tl", 63), ("am", 1), ("vib", 1), ("ksr", 1),
                   ("con", 1)]
LIMITS = dict(OPERATOR_FIELDS) | {"wave": 3}
VOICE_KEYS = {"fb", "con"}  # set once per voice, stored with the modulator


class BankError(Exception):
    pass


def apply(voice, assignment, where):
    """One `key=value`: fb=, con=fm|add, or m.FIELD= / c.FIELD= for one operator."""
    m = re.fullmatch(r"(?:([mc])\.)?(\w+)=(\w+)", assignment)
    if not m:
        raise BankError(f"{where}: cannot read '{assignment}'")
    op, key, text = m.groups()
    if key == "con" and op is None:
        value = {"fm": 1, "add": 0}.get(text)
    else:
        value = int(text) if text.isdigit() else None
    if (op is None) != (key in VOICE_KEYS) or key not in LIMITS or value is None \
            or not 0 <= value <= LIMITS[key]:
        raise BankError(f"{where}: bad assignment '{assignment}'")
    voice[(op or "m", key)] = value


def read_bank(path):
    families, programs = {}, {}
    family = None
    with open(path, encoding="utf-8") as src:
        for number, raw in enumerate(src, 1):
            where = f"{os.path.basename(path)}:{number}"
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            if line[0].isspace():
                if family is None or words[0] not in ("m", "c"):
                    raise BankError(f"{where}: operator line outside a family")
                for assignment in words[1:]:
                    apply(family, f"{words[0]}.{assignment}", where)
            elif words[0] == "family":
                family = {}
                families[words[1]] = family
                for assignment in words[2:]:
                    apply(family, assignment, where)
            else:
                family = None
                entry, name, base = int(words[0]), words[1], words[2]
                if base not in families:
                    raise BankError(f"{where}: unknown family '{base}'")
                if len(name) > 8 or entry in programs:
                    raise BankError(f"{where}: bad or repeated entry '{entry} {name}'")
                voice = dict(families[base])
                for assignment in words[3:]:
                    apply(voice, assignment, where)
                programs[entry] = (name, voice)
    return programs


def record(voice):
    """The 30-byte record: mode, voice number, modulator, carrier, two wave selects."""
    out = bytearray([0, 0])
    for op in ("m", "c"):
        for key, _ in OPERATOR_FIELDS:
            # Feedback and connection belong to the voice and are kept with the modulator;
            # the carrier's copies of them stay 0.
            if key in VOICE_KEYS and op == "c":
                out.append(0)
            else:
                out.append(voice.get((op, key), 0))
    out += bytes([voice.get(("m", "wave"), 0), voice.get(("c", "wave"), 0)])
    return bytes(out)


def build(programs):
    used = sorted(programs)
    if used != list(range(len(used))):
        raise BankError("programs must be numbered 0, 1, 2, ... without gaps")
    names = set()
    header = struct.pack("<BB6sHHII8x", 1, 0, b"ADLIB-", len(used), ENTRIES, NAME_OFFSET,
                         DATA_OFFSET)
    name_list, data = bytearray(), bytearray()
    for entry in range(ENTRIES):
        if entry in programs:
            name, voice = programs[entry]
            if name in names:
                raise BankError(f"name {name} used twice")
            names.add(name)
            name_list += struct.pack("<HB9s", entry, 1, name.encode("ascii"))
            data += record(voice)
        else:
            # A free entry keeps its own slot in the data area, all zero.
            name_list += struct.pack("<HB9s", entry, 0, b"")
            data += bytes(RECORD_SIZE)
    return header + bytes(name_list) + bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bank")
    parser.add_argument("--bnk")
    parser.add_argument("--cpp")
    args = parser.parse_args()
    try:
        bank = build(read_bank(args.bank))
    except (BankError, ValueError) as error:
        print(f"make_bank: {error}", file=sys.stderr)
        return 1
    if args.bnk:
        with open(args.bnk, "wb") as out:
            out.write(bank)
    if args.cpp:
        write_cpp_array(args.cpp, "instrumentBank", "kInstrumentBank", bank,
                        "data/sound/make_bank.py from data/sound/bank.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
