"""Painting helpers for the EGA art generator: index canvases, ordered dithering
through colour ramps, simple shaded solids and PNG output in the default palette.

A canvas is a numpy uint8 array (rows, columns) of colour indices 0..15.
"""

import numpy as np
from PIL import Image, ImageDraw

EGA_RGB = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

_B2 = np.array([[0, 2], [3, 1]])
_B4 = np.block([[4 * _B2, 4 * _B2 + 2], [4 * _B2 + 3, 4 * _B2 + 1]])
BAYER4 = (_B4 + 0.5) / 16.0


def canvas(w, h, colour=0):
    return np.full((h, w), colour, dtype=np.uint8)


def grid(w, h):
    ys, xs = np.mgrid[0:h, 0:w]
    return xs.astype(float), ys.astype(float)


def threshold(w, h, ox=0, oy=0):
    """Bayer thresholds for a w x h area whose top-left pixel is (ox, oy) on screen."""
    xs, ys = grid(w, h)
    return BAYER4[(ys.astype(int) + oy) % 4, (xs.astype(int) + ox) % 4]


def ramp_colours(value, ramp, ox=0, oy=0):
    """Maps values 0..1 onto a colour ramp with 4x4 ordered dithering between steps."""
    h, w = value.shape
    n = len(ramp)
    t = np.clip(value, 0.0, 1.0) * (n - 1)
    lo = np.floor(t).astype(int)
    lo = np.clip(lo, 0, n - 1)
    frac = t - lo
    hi = np.clip(lo + (frac > threshold(w, h, ox, oy)), 0, n - 1)
    return np.array(ramp, dtype=np.uint8)[hi]


def paint(cv, mask, colour):
    cv[mask] = colour


def paint_ramp(cv, mask, value, ramp):
    cols = ramp_colours(value, ramp)
    cv[mask] = cols[mask]


def ellipse_mask(w, h, cx, cy, rx, ry):
    xs, ys = grid(w, h)
    return ((xs + 0.5 - cx) / rx) ** 2 + ((ys + 0.5 - cy) / ry) ** 2 <= 1.0


def rect_mask(w, h, x0, y0, x1, y1):
    """Inclusive pixel rectangle."""
    m = np.zeros((h, w), dtype=bool)
    m[max(0, y0) : max(0, y1 + 1), max(0, x0) : max(0, x1 + 1)] = True
    return m


def polygon_mask(w, h, points):
    img = Image.new("L", (w, h), 0)
    ImageDraw.Draw(img).polygon([tuple(p) for p in points], fill=255)
    return np.array(img) > 0


def line_mask(w, h, points, width=1):
    img = Image.new("L", (w, h), 0)
    ImageDraw.Draw(img).line([tuple(p) for p in points], fill=255, width=width)
    return np.array(img) > 0


def normalise(v):
    v = np.array(v, dtype=float)
    return v / np.linalg.norm(v)


def ellipsoid_light(w, h, cx, cy, rx, ry, light, ambient=0.15, diffuse=0.85, shine=0.0,
                    shine_power=12):
    """Lambert (plus optional Phong) intensity over an ellipse seen as half an ellipsoid.
    light: direction towards the light (x right, y down, z towards the viewer)."""
    xs, ys = grid(w, h)
    nx = (xs + 0.5 - cx) / rx
    ny = (ys + 0.5 - cy) / ry
    r2 = nx * nx + ny * ny
    nz = np.sqrt(np.clip(1.0 - r2, 0.0, 1.0))
    lx, ly, lz = normalise(light)
    d = np.clip(nx * lx + ny * ly + nz * lz, 0.0, 1.0)
    val = ambient + diffuse * d
    if shine:
        # reflection of the light about the normal, against the view direction (0,0,1)
        rz = 2 * d * nz - lz
        val = val + shine * np.clip(rz, 0.0, 1.0) ** shine_power
    return val, r2 <= 1.0


def cylinder_light(w, h, x0, x1, light, vertical=True, ambient=0.15, diffuse=0.85):
    """Intensity across a cylinder whose axis runs along y (vertical) or x."""
    xs, ys = grid(w, h)
    c = (x0 + x1 + 1) / 2.0
    r = (x1 - x0 + 1) / 2.0
    u = ((xs if vertical else ys) + 0.5 - c) / r
    nz = np.sqrt(np.clip(1 - u * u, 0, 1))
    lx, ly, lz = normalise(light)
    lu = lx if vertical else ly
    return ambient + diffuse * np.clip(u * lu + nz * lz, 0, 1)


def dilate(mask, diagonal=True):
    out = mask.copy()
    out[1:, :] |= mask[:-1, :]
    out[:-1, :] |= mask[1:, :]
    out[:, 1:] |= mask[:, :-1]
    out[:, :-1] |= mask[:, 1:]
    if diagonal:
        out[1:, 1:] |= mask[:-1, :-1]
        out[1:, :-1] |= mask[:-1, 1:]
        out[:-1, 1:] |= mask[1:, :-1]
        out[:-1, :-1] |= mask[1:, 1:]
    return out


def shift(mask, dx, dy):
    out = np.zeros_like(mask)
    h, w = mask.shape
    ys = slice(max(0, dy), min(h, h + dy))
    yd = slice(max(0, -dy), min(h, h - dy))
    xs = slice(max(0, dx), min(w, w + dx))
    xd = slice(max(0, -dx), min(w, w - dx))
    out[ys, xs] = mask[yd, xd]
    return out


def scale2x(mask):
    """EPX/Scale2x on a boolean bitmap: doubles it and rounds off its diagonals."""
    h, w = mask.shape
    p = np.pad(mask, 1)
    b, d, e, f, hh = p[:-2, 1:-1], p[1:-1, :-2], p[1:-1, 1:-1], p[1:-1, 2:], p[2:, 1:-1]
    e0 = np.where((d == b) & (b != f) & (d != hh), d, e)
    e1 = np.where((b == f) & (b != d) & (f != hh), f, e)
    e2 = np.where((d == hh) & (d != b) & (hh != f), d, e)
    e3 = np.where((hh == f) & (d != hh) & (b != f), f, e)
    out = np.zeros((h * 2, w * 2), dtype=bool)
    out[0::2, 0::2] = e0
    out[0::2, 1::2] = e1
    out[1::2, 0::2] = e2
    out[1::2, 1::2] = e3
    return out


def blit(dst, src, x, y, transparent=None):
    h, w = src.shape
    region = dst[y : y + h, x : x + w]
    if transparent is None:
        region[:, :] = src
    else:
        keep = src != transparent
        region[keep] = src[keep]


def save_png(path, cv):
    img = Image.fromarray(cv.astype(np.uint8), mode="P")
    pal = []
    for rgb in EGA_RGB:
        pal.extend(rgb)
    img.putpalette(pal)
    img.save(path, optimize=False, bits=8)


def preview(path, cv, scale=3):
    rgb = np.array(EGA_RGB, dtype=np.uint8)[cv]
    img = Image.fromarray(rgb, mode="RGB")
    img = img.resize((cv.shape[1] * scale, cv.shape[0] * scale), Image.NEAREST)
    img.save(path)


def smooth_noise(rng, w, h, cell):
    """Value noise: random values on a coarse grid, bilinearly interpolated."""
    g = rng.random((h // cell + 2, w // cell + 2))
    ys, xs = np.mgrid[0:h, 0:w] / float(cell)
    x0, y0 = xs.astype(int), ys.astype(int)
    fx, fy = xs - x0, ys - y0
    top = g[y0, x0] * (1 - fx) + g[y0, x0 + 1] * fx
    bot = g[y0 + 1, x0] * (1 - fx) + g[y0 + 1, x0 + 1] * fx
    return top * (1 - fy) + bot * fy


class Rng:
    """Deterministic random numbers, so that every run writes the same art."""

    def __init__(self, seed):
        self.gen = np.random.default_rng(seed)

    def __getattr__(self, name):
        return getattr(self.gen, name)
