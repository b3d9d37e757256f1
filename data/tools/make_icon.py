"""Makes the desktop icon from the EGA art: one portrait of the portrait sheet, framed,
as RGBA PNGs in the hicolor sizes. Standard library only (runs at build time).

    make_icon.py PORTRAITS_PNG OUT_DIR NAME SIZE...

writes OUT_DIR/SIZExSIZE/NAME.png for every SIZE.
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indexed_png import read_indexed_png  # noqa: E402

# Mentax, the brain in its glass sphere, sparking with thought: row 5, column 2.
PORTRAIT_ROW, PORTRAIT_COLUMN, PORTRAIT_SIZE = 4, 1, 80
# A border of EGA light cyan around the portrait, as the selection screen's highlight.
BORDER_INDEX, BORDER_WIDTH = 11, 4


def portrait(sheet):
    """The chosen portrait with its border, as rows of RGB tuples (88 x 88)."""
    x0 = PORTRAIT_COLUMN * PORTRAIT_SIZE
    y0 = PORTRAIT_ROW * PORTRAIT_SIZE
    side = PORTRAIT_SIZE + 2 * BORDER_WIDTH
    border = sheet.palette[BORDER_INDEX]
    rows = []
    for y in range(side):
        row = []
        for x in range(side):
            px, py = x - BORDER_WIDTH, y - BORDER_WIDTH
            if 0 <= px < PORTRAIT_SIZE and 0 <= py < PORTRAIT_SIZE:
                row.append(sheet.palette[sheet.pixel(x0 + px, y0 + py)])
            else:
                row.append(border)
        rows.append(row)
    return rows


def scaled(rows, size):
    """Box-filtered to size x size: each output pixel averages the source area it covers,
    so small icons keep the picture's colours and large ones its hard pixel edges."""
    side = len(rows)
    out = []
    for oy in range(size):
        y_from, y_to = oy * side / size, (oy + 1) * side / size
        line = []
        for ox in range(size):
            x_from, x_to = ox * side / size, (ox + 1) * side / size
            total = [0.0, 0.0, 0.0]
            weight = 0.0
            for sy in range(int(y_from), min(side, int(y_to + 0.999999))):
                wy = min(y_to, sy + 1) - max(y_from, sy)
                for sx in range(int(x_from), min(side, int(x_to + 0.999999))):
                    w = wy * (min(x_to, sx + 1) - max(x_from, sx))
                    if w <= 0:
                        continue
                    colour = rows[sy][sx]
                    for c in range(3):
                        total[c] += colour[c] * w
                    weight += w
            line.append(tuple(round(t / weight) for t in total))
        out.append(line)
    return out


def write_rgba_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b, 255))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    data = (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 5:
        sys.exit("usage: make_icon.py PORTRAITS_PNG OUT_DIR NAME SIZE...")
    sheet = read_indexed_png(sys.argv[1])
    framed = portrait(sheet)
    for size in map(int, sys.argv[4:]):
        write_rgba_png(os.path.join(sys.argv[2], "%dx%d" % (size, size), sys.argv[3] + ".png"),
                       scaled(framed, size))


if __name__ == "__main__":
    main()
