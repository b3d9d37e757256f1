"""Large chrome lettering for the title and the logo, built from the font's shapes
scaled up with rounded diagonals.
"""

import numpy as np

import art_font as af
import egapaint as ep

TRANSPARENT = 255

GAME_TITLE = "ORBALON"
PUBLISHER = "AMBERTIDE"


def chrome_word(text, scale, gap, sky, ground, horizon, edge_light, edge_dark, outline,
                shadow=0, horizon_at=0.52, shadow_dxy=(2, 2)):
    """Returns an index image (TRANSPARENT where nothing is drawn) of the word.

    sky: ramp used from the top of the letters down to the horizon (bright first);
    ground: ramp from the horizon to the bottom (dark first)."""
    body = af.word_mask(text, scale, gap)
    h, w = body.shape
    pad = 3
    m = np.zeros((h + 2 * pad, w + 2 * pad), dtype=bool)
    m[pad : pad + h, pad : pad + w] = body
    H, W = m.shape
    xs, ys = ep.grid(W, H)
    t = (ys - pad) / (h - 1)
    out = np.full((H, W), TRANSPARENT, dtype=np.uint8)
    sdx, sdy = shadow_dxy
    ring = ep.dilate(m) & ~m
    if shadow is not None:
        sh = ep.shift(ep.dilate(m), sdx, sdy) & ~m & ~ring
        out[sh] = shadow
    out[ring] = outline
    upper = t < horizon_at
    v_sky = np.clip(1.0 - t / horizon_at, 0, 1)
    v_ground = np.clip((t - horizon_at) / (1 - horizon_at), 0, 1)
    sky_cols = ep.ramp_colours(v_sky ** 0.9, list(reversed(sky)))
    ground_cols = ep.ramp_colours(v_ground, ground)
    fill = np.where(upper, sky_cols, ground_cols)
    out[m] = fill[m]
    hz = m & (np.abs(t - horizon_at) < 0.5 / (h - 1) * 2.2)
    out[hz] = horizon
    # bevel: lit upper-left inner edge, dark lower-right inner edge
    tl = m & ~(ep.shift(m, 1, 0) & ep.shift(m, 0, 1))
    br = m & ~(ep.shift(m, -1, 0) & ep.shift(m, 0, -1))
    out[br] = edge_dark
    out[tl] = edge_light
    return out


def place(cv, img, x, y):
    h, w = img.shape
    region = cv[y : y + h, x : x + w]
    keep = img != TRANSPARENT
    region[keep] = img[keep]


def sparkle(cv, x, y, colour_core=15, colour_arm=7, arm=3):
    cv[y, x - arm : x + arm + 1] = colour_arm
    cv[y - arm : y + arm + 1, x] = colour_arm
    cv[y, x - 1 : x + 2] = colour_core
    cv[y - 1 : y + 2, x] = colour_core
