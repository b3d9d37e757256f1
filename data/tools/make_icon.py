"""Makes the desktop icon from the EGA art: one portrait of the portrait sheet, framed,
as RGBA PNGs in the hicolor sizes. Standard library only (runs at build time).

    make_icon.py PORTRAITS_PNG OUT_DIR NAME SIZE...

writes OUT_DIR/SIZExSIZE/NAME.png for every SIZE;

    make_icon.py --ico PORTRAITS_PNG FILE.ico SIZE...

the Windows programs' icon with those sizes (PNG images in an ICO file, as Windows
Vista and later read them); and

    make_icon.py --cpp PORTRAITS_PNG FILE.cpp SIZE

the window's icon as a C++ source: windowIcon() in hosts/window/WindowIcon.h, RGBA.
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


def rgba(rows):
    return b"".join(bytes((r, g, b, 255)) for row in rows for r, g, b in row)


def png_bytes(rows):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b, 255))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_file(path, data):
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def ico_bytes(images):
    """An ICO file of PNG images: a directory entry for each, then the images."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        bodies += png
        offset += len(png)
    return header + entries + bodies


def cpp_source(rows):
    pixels = rgba(rows)
    lines = [", ".join("0x%02x" % b for b in pixels[i:i + 16]) + ","
             for i in range(0, len(pixels), 16)]
    return ("// Made by data/tools/make_icon.py from the EGA portraits; do not edit.\n"
            "#include \"hosts/window/WindowIcon.h\"\n\nnamespace hosts {\n\nnamespace {\n\n"
            "const unsigned char kPixels[] = {\n" + "\n".join(lines) + "\n};\n\n"
            "}  // namespace\n\nWindowIconPixels windowIcon() {\n"
            "    return {%d, kPixels};\n}\n\n}  // namespace hosts\n" % len(rows)).encode()


def main():
    args = sys.argv[1:]
    mode = args.pop(0) if args and args[0].startswith("--") else None
    if len(args) < (3 if mode else 4) or mode not in (None, "--ico", "--cpp"):
        sys.exit(__doc__)
    framed = portrait(read_indexed_png(args[0]))
    if mode == "--ico":
        write_file(args[1], ico_bytes([(size, png_bytes(scaled(framed, size)))
                                       for size in map(int, args[2:])]))
    elif mode == "--cpp":
        write_file(args[1], cpp_source(scaled(framed, int(args[2]))))
    else:
        for size in map(int, args[3:]):
            write_file(os.path.join(args[1], "%dx%d" % (size, size), args[2] + ".png"),
                       png_bytes(scaled(framed, size)))


if __name__ == "__main__":
    main()
