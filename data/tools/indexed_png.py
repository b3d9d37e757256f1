"""Reads indexed-colour PNG files with the Python standard library only.

Used by the build-time converters, which may not depend on PIL. Supports colour
type 3 (palette) at bit depths 1, 2, 4 and 8, non-interlaced, with all five
row filter types.
"""

import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


class IndexedImage:
    """Width, height, palette (list of RGB tuples) and rows of colour indices."""

    def __init__(self, width, height, palette, rows):
        self.width = width
        self.height = height
        self.palette = palette
        self.rows = rows

    def pixel(self, x, y):
        return self.rows[y][x]


def _paeth(a, b, c):
    p = a + b - c
    pa = abs(p - a)
    pb = abs(p - b)
    pc = abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def _unfilter(raw, height, stride, bpp, path):
    """Undoes the per-row filters; bpp is bytes per complete pixel (at least 1)."""
    out = []
    prev = bytearray(stride)
    pos = 0
    for y in range(height):
        if pos + 1 + stride > len(raw):
            raise PngError(f"{path}: image data ends early at row {y}")
        ftype = raw[pos]
        line = bytearray(raw[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        if ftype == 0:
            pass
        elif ftype == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif ftype == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif ftype == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upleft = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], upleft)) & 0xFF
        else:
            raise PngError(f"{path}: unknown filter type {ftype} in row {y}")
        out.append(line)
        prev = line
    return out


def read_indexed_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        raise PngError(f"{path}: not a PNG file")
    pos = len(PNG_SIGNATURE)
    header = None
    palette = []
    idat = bytearray()
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        ctype = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if len(body) != length:
            raise PngError(f"{path}: truncated {ctype!r} chunk")
        pos += 12 + length
        if ctype == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif ctype == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, len(body) - 2, 3)]
        elif ctype == b"IDAT":
            idat += body
        elif ctype == b"IEND":
            break
    if header is None:
        raise PngError(f"{path}: no IHDR chunk")
    width, height, depth, colour_type, _, _, interlace = header
    if colour_type != 3:
        raise PngError(f"{path}: colour type {colour_type}, expected an indexed (palette) PNG")
    if depth not in (1, 2, 4, 8):
        raise PngError(f"{path}: unsupported bit depth {depth}")
    if interlace != 0:
        raise PngError(f"{path}: interlaced PNGs are not supported")
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error as e:
        raise PngError(f"{path}: broken image data ({e})") from e
    stride = (width * depth + 7) // 8
    lines = _unfilter(raw, height, stride, 1, path)
    rows = []
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    for line in lines:
        if depth == 8:
            rows.append(list(line[:width]))
            continue
        row = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            row.append((byte >> shift) & mask)
        rows.append(row)
    return IndexedImage(width, height, palette, rows)
