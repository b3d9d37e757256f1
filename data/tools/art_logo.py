"""LogoPicture: the publisher's logo, a sunset over the sea in a ring with the
name in gold lettering, inside a framed box with a one-line caption below it,
centred on black. Colours 0, 3, 4, 6, 7, 14, 15.
"""

import numpy as np

import art_font as af
import art_lettering as al
import egapaint as ep

W, H = 320, 200


def frame_box(cv, x0, y0, x1, y1):
    """A double frame: grey outer rule, white-lit bevel, and a thin cyan inner rule."""
    cv[y0, x0 : x1 + 1] = 15
    cv[y0 : y1 + 1, x0] = 15
    cv[y1, x0 : x1 + 1] = 7
    cv[y0 : y1 + 1, x1] = 7
    cv[y0 + 1, x0 + 1 : x1] = 7
    cv[y0 + 1 : y1, x0 + 1] = 7
    cv[y1 - 1, x0 + 1 : x1] = 6
    cv[y0 + 1 : y1, x1 - 1] = 6
    cv[y0 + 4, x0 + 4 : x1 - 3] = 3
    cv[y1 - 4, x0 + 4 : x1 - 3] = 3
    cv[y0 + 4 : y1 - 3, x0 + 4] = 3
    cv[y0 + 4 : y1 - 3, x1 - 4] = 3
    for cx, cy in ((x0 + 4, y0 + 4), (x1 - 4, y0 + 4), (x0 + 4, y1 - 4), (x1 - 4, y1 - 4)):
        cv[cy - 1 : cy + 2, cx - 1 : cx + 2] = 14
        cv[cy, cx] = 15


def emblem(cv, cx, cy, r):
    size = 2 * r + 1
    ox, oy = cx - r, cy - r
    xs, ys = ep.grid(size, size)
    disc = ep.ellipse_mask(size, size, r + 0.5, r + 0.5, r - 2.0, r - 2.0)
    ring = ep.ellipse_mask(size, size, r + 0.5, r + 0.5, r + 0.4, r + 0.4) & ~disc
    horizon = r + 6
    img = np.zeros((size, size), dtype=np.uint8)
    # sky: black at the top through deep red to amber at the horizon
    sky_v = np.clip(ys / horizon, 0, 1)
    img[:, :] = ep.ramp_colours(0.15 + 0.85 * sky_v ** 1.2, [0, 4, 4, 6], ox, oy)
    # the sun, half sunk, white at the top to yellow, cut by bands that thicken
    # towards the horizon
    sun_r = 17
    sun = ep.ellipse_mask(size, size, r + 0.5, horizon + 0.5, sun_r, sun_r) & (ys < horizon)
    t = (horizon - ys) / sun_r
    img[sun] = ep.ramp_colours(t * 1.6 - 0.2, [14, 15], ox, oy)[sun]
    for above, thick in ((2, 3), (7, 2), (11, 1)):
        for g in range(thick):
            y = horizon - above - g
            img[y, :][sun[y, :]] = 6 if above < 6 else 4
    # sea with the sun's reflection broken into streaks
    sea = ys >= horizon
    depth = np.clip((ys - horizon) / (size - horizon), 0, 1)
    img[sea] = ep.ramp_colours(0.9 - 0.7 * depth, [0, 3, 3, 7], ox, oy)[sea]
    rng = ep.Rng(5)
    for y in range(horizon + 1, size, 2):
        half = max(1, int(12 - (y - horizon) * 0.4 + rng.integers(-2, 3)))
        x0 = r - half + rng.integers(-1, 2)
        img[y, x0 : x0 + 2 * half] = 14 if y < horizon + 8 else 15
        img[y, x0 + half - 1 : x0 + half + 1] = 15
    img[horizon, :] = 15
    region = cv[oy : oy + size, ox : ox + size]
    region[disc] = img[disc]
    region[ring] = 7
    inner = ep.ellipse_mask(size, size, r + 0.5, r + 0.5, r - 1.0, r - 1.0) & ~disc
    region[inner] = 6
    top_arc = ring & (ys < r - 2) & (xs < r + 4)
    region[top_arc] = 15


def make():
    cv = ep.canvas(W, H)
    x0, y0, x1, y1 = 58, 26, 261, 156
    frame_box(cv, x0, y0, x1, y1)
    emblem(cv, 160, 72, 34)
    word = al.chrome_word(al.PUBLISHER, 2, 2, sky=[15, 15, 14], ground=[6, 14, 14],
                          horizon=6, edge_light=15, edge_dark=6, outline=4, shadow=0)
    al.place(cv, word, (W - word.shape[1]) // 2, 115)
    # a tide line under the name
    for x in range(92, 229):
        y = int(round(144 + 1.6 * np.sin((x - 92) * 2 * np.pi / 14)))
        fade = min(x - 92, 228 - x)
        cv[y, x] = 3 if fade > 10 or (x % 2 == 0) else 0
        if np.sin((x - 92) * 2 * np.pi / 14) < -0.9 and fade > 10:
            cv[y, x] = 15
    caption = "SOFTWARE OF DISTINCTION"
    x = (W - 12 * len(caption)) // 2
    x -= x % 4
    af.draw_text(cv, x, 170, caption, colours=(6, 7, 15))
    return cv
