"""Tools for painting the 80 x 80 portraits: shaded solids lit from a chosen
direction and dithered through material ramps, plus small pixel patterns for
eyes and mouths.

Materials are named; a palette maps each name to a colour ramp (dark first), so the
same painting can be redone in another set of colours (the title picture's heads).
"""

import numpy as np

import egapaint as ep

SIZE = 80

PORTRAIT_PALETTE = {
    "skin": [0, 4, 6, 12, 12, 14, 15],
    "skin_pale": [0, 6, 12, 14, 15],
    "hair_red": [0, 4, 4, 6, 12],
    "suit": [0, 1, 9, 15],
    "suit_trim": [0, 6, 14, 15],
    "metal": [0, 8, 7, 15],
    "steel": [0, 1, 8, 7, 15],
    "alien": [0, 1, 1, 9, 9, 9, 15],
    "alien_rim": [1, 3, 15],
    "robe": [0, 5, 5, 12],
    "gold": [0, 6, 14, 15],
    "beard": [0, 8, 7, 15],
    "leather": [0, 4, 6, 6, 14],
    "brain": [0, 5, 5, 12, 12, 15],
    "glass": [0, 1, 9, 15],
    "bg_blue": [0, 1],
    "bg_grey": [0, 8],
    "bg_red": [0, 4],
    "bg_magenta": [0, 5],
    "glow_red": [4, 12, 14, 15],
    "glow_cyan": [1, 3, 9, 15],
}


class Portrait:
    def __init__(self, light, palette=None):
        self.cv = ep.canvas(SIZE, SIZE)
        self.light = ep.normalise(light)
        self.pal = palette or PORTRAIT_PALETTE
        self.xs, self.ys = ep.grid(SIZE, SIZE)
        self.xs = self.xs + 0.5
        self.ys = self.ys + 0.5

    def ramp(self, material):
        return self.pal[material]

    def colour(self, material, level):
        """One colour of a material's ramp (level 0..1)."""
        r = self.ramp(material)
        return r[int(round(level * (len(r) - 1)))]

    # solids -----------------------------------------------------------------
    def shade(self, mask, nx, ny, material, amb=0.12, dif=0.9, shine=0.0, bias=0.0,
              rim=None, power=10, blobs=(), texture=None):
        """blobs: (cx, cy, rx, ry, amount) gaussian darkenings or brightenings, for eye
        sockets, cheeks and the like; texture: a field added to the value."""
        nz = np.sqrt(np.clip(1 - nx * nx - ny * ny, 0, 1))
        lx, ly, lz = self.light
        d = np.clip(nx * lx + ny * ly + nz * lz, 0, 1)
        val = amb + dif * d + bias
        for bx, by, brx, bry, amount in blobs:
            val = val + amount * np.exp(-(((self.xs - bx) / brx) ** 2 + ((self.ys - by) / bry) ** 2))
        if texture is not None:
            val = val + texture
        if shine:
            rz = 2 * d * nz - lz
            val = val + shine * np.clip(rz, 0, 1) ** power
        cols = ep.ramp_colours(val, self.ramp(material))
        self.cv[mask] = cols[mask]
        if rim is not None:
            (rx_, ry_), colour, width = rim
            edge = mask & (nz < width) & (nx * rx_ + ny * ry_ > 0.3)
            self.cv[edge] = colour
        return val

    def ellipse(self, cx, cy, rx, ry, material, clip=None, **kw):
        nx = (self.xs - cx) / rx
        ny = (self.ys - cy) / ry
        mask = nx * nx + ny * ny <= 1
        if clip is not None:
            mask &= clip
        self.shade(mask, nx, ny, material, **kw)
        return mask

    def head(self, cx, cy, rx, ry, material, chin=0.35, jaw_y=0.2, clip=None, **kw):
        """An egg shape that narrows towards the chin."""
        dy = (self.ys - cy) / ry
        k = np.clip(dy - jaw_y, 0, None)
        rxe = rx * (1 - chin * k * k / (1 - jaw_y) ** 2)
        nx = (self.xs - cx) / rxe
        ny = dy
        mask = nx * nx + ny * ny <= 1
        if clip is not None:
            mask &= clip
        self.shade(mask, nx * 0.95, ny * 0.9, material, **kw)
        return mask

    def poly(self, points, material, nx=None, ny=None, level=None, **kw):
        mask = ep.polygon_mask(SIZE, SIZE, points)
        if level is not None:
            self.cv[mask] = self.colour(material, level)
            return mask
        if nx is None:
            nx = np.zeros((SIZE, SIZE))
            ny = np.zeros((SIZE, SIZE))
        self.shade(mask, nx, ny, material, **kw)
        return mask

    def cylinder(self, x0, x1, y0, y1, material, **kw):
        mask = ep.rect_mask(SIZE, SIZE, x0, y0, x1, y1)
        c = (x0 + x1 + 1) / 2
        r = (x1 - x0 + 1) / 2
        nx = np.clip((self.xs - c) / r, -1, 1)
        self.shade(mask, nx * 0.98, np.zeros_like(nx), material, **kw)
        return mask

    def background(self, material, top=0.9, bottom=0.1, glow=None):
        v = top + (bottom - top) * (self.ys / SIZE)
        if glow is not None:
            gx, gy, gr, gs = glow
            v = v + gs * np.exp(-((self.xs - gx) ** 2 + (self.ys - gy) ** 2) / gr ** 2)
        self.cv[:, :] = ep.ramp_colours(v, self.ramp(material))

    # pixels -----------------------------------------------------------------
    def put(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.cv[y, x] = colour

    def pattern(self, x, y, rows, colours, mirror=False):
        """Draws rows of characters; colours maps each character to a colour index and
        characters not in it are left alone."""
        for j, row in enumerate(rows):
            if mirror:
                row = row[::-1]
            for i, ch in enumerate(row):
                if ch in colours:
                    self.put(x + i, y + j, colours[ch])

    def line(self, points, colour, width=1):
        m = ep.line_mask(SIZE, SIZE, points, width)
        self.cv[m] = colour

    def darken(self, mask, material_from, material_to):
        """Recolours a material's colours inside mask one ramp step down."""
        src = self.ramp(material_from)
        dst = self.ramp(material_to)
        for i, c in enumerate(src):
            sel = mask & (self.cv == c)
            self.cv[sel] = dst[max(0, min(len(dst) - 1, i - 1))]
