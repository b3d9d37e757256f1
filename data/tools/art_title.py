"""TitlePicture: the title lettering across the top over a star field, a spaceship
crossing, and glass spheres holding the heads of the characters.
Colours 0, 3, 6, 7, 8, 11, 15.
"""

import numpy as np

import art_lettering as al
import art_portraits as ap
import egapaint as ep
import portrait_kit as pk

W, H = 320, 200
HOLE = 16  # marks the portrait background, which is left out

# The heads are repainted in the title's colours: warm tones go to brown and grey,
# blues to cyan.
TITLE_REMAP = {0: 0, 1: 8, 3: 3, 4: 6, 5: 8, 6: 6, 7: 7, 8: 8, 9: 3, 12: 7, 14: 15, 15: 15,
               HOLE: HOLE}


def head_image(draw, slot):
    pal = dict(pk.PORTRAIT_PALETTE)
    for name in ("bg_blue", "bg_grey", "bg_red", "bg_magenta"):
        pal[name] = [HOLE]
    img = draw(slot, pal)
    lut = np.zeros(17, dtype=np.uint8)
    for k, v in TITLE_REMAP.items():
        lut[k] = v
    return lut[img]


def starfield(cv, rng):
    for _ in range(320):
        x, y = rng.integers(0, W), rng.integers(0, H)
        cv[y, x] = [8, 8, 8, 7, 3, 11, 15][rng.integers(0, 7)]
    for _ in range(12):
        x, y = int(rng.integers(4, W - 4)), int(rng.integers(50, H - 4))
        al.sparkle(cv, x, y, 15, 8 if rng.random() < 0.5 else 3, 2)


def sphere(cv, cx, cy, r, head):
    """A glass sphere with a head inside it, seen through tinted glass."""
    size = 2 * r + 2
    ox, oy = cx - r - 1, cy - r - 1
    xs, ys = ep.grid(size, size)
    inside = ep.ellipse_mask(size, size, r + 1, r + 1, r, r)
    region = cv[oy : oy + size, ox : ox + size]
    # tinted interior, darker towards the rim
    d = np.hypot(xs + 0.5 - r - 1, ys + 0.5 - r - 1) / r
    tint = ep.ramp_colours(0.55 - 0.5 * d ** 2, [0, 0, 8, 3], ox, oy)
    region[inside] = tint[inside]
    # the head, pixel for pixel, centred in the sphere
    if head is not None:
        hs = head.shape[0]
        off = (size - hs) // 2
        idx_y = (ys - off).astype(int)
        idx_x = (xs - off).astype(int)
        ok = (idx_x >= 0) & (idx_x < hs) & (idx_y >= 0) & (idx_y < hs)
        hp = np.full((size, size), HOLE, dtype=np.uint8)
        hp[ok] = head[idx_y[ok], idx_x[ok]]
        show = inside & (hp != HOLE)
        region[show] = hp[show]
    # glass: a rim, a bright window reflection and a soft lower glint
    rim = ep.ellipse_mask(size, size, r + 1, r + 1, r + 0.7, r + 0.7) & ~inside
    region[rim] = 11
    edge = inside & (d > 0.9)
    region[edge & (ep.threshold(size, size, ox, oy) < 0.5)] = 3
    ang = np.arctan2(ys + 0.5 - r - 1, xs + 0.5 - r - 1)
    refl = inside & (d > 0.62) & (d < 0.8) & (ang > -2.6) & (ang < -1.7)
    region[refl] = 15
    refl2 = inside & (d > 0.55) & (d < 0.85) & (ang > -2.9) & (ang < -1.45) & ~refl
    region[refl2 & (ep.threshold(size, size, ox, oy) < 0.5)] = 11
    low = inside & (d > 0.7) & (d < 0.86) & (ang > 0.5) & (ang < 1.1)
    region[low & (ep.threshold(size, size, ox, oy) < 0.35)] = 11
    region[(rim) & (ang > -2.8) & (ang < -1.2)] = 15


def spaceship(cv, x0, y0):
    """A long-nosed cruiser heading left, lit from above."""
    w, h = 190, 50
    img = np.full((h, w), 255, dtype=np.uint8)
    xs, ys = ep.grid(w, h)
    metal = [0, 8, 7, 15]
    # hull between an upper and a lower profile
    top_pts = [(0, 27), (30, 18), (60, 13), (120, 11), (150, 12), (160, 16)]
    bot_pts = [(0, 28), (30, 31), (70, 35), (130, 36), (160, 32)]
    xcol = np.arange(w)
    top = np.interp(xcol, [p[0] for p in top_pts], [p[1] for p in top_pts])
    bot = np.interp(xcol, [p[0] for p in bot_pts], [p[1] for p in bot_pts])
    hull = (ys >= top[None, :]) & (ys <= bot[None, :]) & (xs <= 160)
    t = (ys - top[None, :]) / np.maximum(1, bot - top)[None, :]
    val = np.where(t < 0.15, 1.0, 0.9 - 0.9 * t)
    img[hull] = ep.ramp_colours(val, metal, x0, y0)[hull]
    # dorsal fin and a swept wing below, in deeper shade
    fin = ep.polygon_mask(w, h, [(118, 12), (140, 1), (152, 1), (150, 13)])
    img[fin] = ep.ramp_colours(0.85 - ys * 0.03, metal, x0, y0)[fin]
    img[1, 140:153] = 15
    wing = ep.polygon_mask(w, h, [(78, 34), (126, 35), (146, 48), (112, 48)])
    img[wing] = ep.ramp_colours(0.5 - (ys - 34) * 0.02, metal, x0, y0)[wing]
    img[48, 112:147] = 8
    # trim line, panel seams and a row of ports
    mid = np.round(top + 0.55 * (bot - top)).astype(int)
    for x in range(20, 158):
        img[mid[x], x] = 6
        img[mid[x] + 1, x] = 0 if hull[mid[x] + 1, x] else img[mid[x] + 1, x]
    for sx in (52, 78, 104, 130):
        col = hull[:, sx] & (ys[:, sx] > top[sx] + 2)
        img[col, sx] = 8
    for x in range(60, 126, 5):
        y = int(round(top[x] + 0.32 * (bot[x] - top[x])))
        img[y, x : x + 2] = 11
    # cockpit canopy near the nose
    canopy = ep.ellipse_mask(w, h, 40, 17, 13, 4.5) & (ys < 19)
    img[canopy] = ep.ramp_colours(1.0 - (ys - 12) * 0.16, [0, 3, 11, 15], x0, y0)[canopy]
    img[14, 34:40] = 15
    # engines and exhaust flames
    for ey in (17, 24, 31):
        img[ey - 2 : ey + 3, 158:166] = ep.ramp_colours(
            0.9 - (ys[ey - 2 : ey + 3, 158:166] - ey + 2) * 0.2, metal, x0, y0)
        img[ey - 2 : ey + 3, 166] = 0
        flame = ep.polygon_mask(w, h, [(167, ey - 2), (189, ey), (167, ey + 2)])
        fv = 1.05 - (xs - 167) / 22.0
        img[flame] = ep.ramp_colours(fv, [0, 3, 11, 15], x0, y0)[flame]
    # nose glint and running lights
    img[26:28, 1:4] = 15
    img[30, 100] = 11
    img[2, 150] = 11
    # dark outline against the stars
    solid = img != 255
    ring = ep.dilate(solid) & ~solid
    img[ring] = 0
    region = cv[y0 : y0 + h, x0 : x0 + w]
    region[img != 255] = img[img != 255]


def make():
    rng = ep.Rng(1988)
    cv = ep.canvas(W, H)
    starfield(cv, rng)
    # a sweep of faint nebula behind everything
    xs, ys = ep.grid(W, H)
    neb = 0.35 * np.exp(-((ys - 120 - 0.25 * (xs - 160)) / 22.0) ** 2)
    neb_cols = ep.ramp_colours(neb, [0, 0, 8, 3])
    cv[neb_cols != 0] = neb_cols[neb_cols != 0]
    starfield(cv, rng)

    for cx, cy, r in ((26, 76, 12), (300, 62, 7), (76, 96, 6), (302, 100, 11)):
        sphere(cv, cx, cy, r, None)
    spaceship(cv, 96, 50)
    heads = [(ap.kobalt, 0, 56, 152), (ap.mirela, 0, 160, 146), (ap.zunari, 0, 264, 152)]
    for draw, slot, cx, cy in heads:
        sphere(cv, cx, cy, 39, head_image(draw, slot))

    word = al.chrome_word(al.GAME_TITLE, 4, 4, sky=[15, 11, 3, 8], ground=[6, 7, 15],
                          horizon=0, edge_light=15, edge_dark=8, outline=8, shadow=0)
    al.place(cv, word, (W - word.shape[1]) // 2, 2)
    return cv
