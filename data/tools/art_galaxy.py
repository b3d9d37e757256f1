"""GalaxyPicture: the title lettering over a spiral galaxy and scattered stars, the
background of the name entry and the high-score table. Uses all sixteen colours.

The table stands in the middle (its names, digits and the player's score over x 56..244,
y 66..186), so the galaxy lies beside it, on the right, seen steeply from the side with
its long axis nearly upright; a small green planet balances it low on the left. Behind
the table there is only black and a few faint stars.
"""

import numpy as np

import art_lettering as al
import egapaint as ep

W, H = 320, 200
CX, CY = 283.0, 124.0
# The galaxy's own units are pixels / SCALE: its arms reach about 140 units.
SCALE = 0.56
TILT_DEG = 76  # the long axis, from the horizontal
FLATTEN = 0.5  # short axis against long
# The table's area (x, y, width, height): the galaxy's light stays out of it.
TABLE_AREA = (56, 66, 189, 121)


def galaxy_field(rng):
    xs, ys = ep.grid(W, H)
    dx, dy = (xs + 0.5 - CX) / SCALE, (ys + 0.5 - CY) / SCALE
    tilt = np.deg2rad(TILT_DEG)
    u = dx * np.cos(tilt) - dy * np.sin(tilt)
    v = (dx * np.sin(tilt) + dy * np.cos(tilt)) / FLATTEN
    r = np.hypot(u, v) + 1e-6
    theta = np.arctan2(v, u)
    pitch = 0.3
    arm_phase = theta - np.log(r / 5.0) / pitch
    arms = (0.5 + 0.5 * np.cos(2 * arm_phase)) ** 2.5
    # clumpy star-forming texture along the arms
    noise = 0.6 * ep.smooth_noise(rng, W, H, 4) + 0.4 * ep.smooth_noise(rng, W, H, 2)
    disc = np.exp(-r / 75.0)
    outer_fade = np.clip(1.4 - r / 140.0, 0, 1)
    dens = disc * (0.18 + 1.2 * arms * (0.55 + 0.9 * noise)) * outer_fade
    core = np.exp(-(r / 13.0) ** 2)
    return r, theta, dens, core, arms, u, v


def table_area():
    x, y, w, h = TABLE_AREA
    mask = np.zeros((H, W), bool)
    mask[y : y + h, x : x + w] = True
    return mask


def make():
    rng = ep.Rng(1987)
    cv = ep.canvas(W, H)
    r, theta, dens, core, arms, u, v = galaxy_field(rng)

    # faint outer haze, then the arms, then the bulge
    haze = np.clip(dens * 1.4, 0, 1)
    cv[:, :] = ep.ramp_colours(haze ** 0.8 * 0.75, [0, 0, 1, 8, 9])
    arm_val = np.clip(dens * 1.15, 0, 1) ** 1.2
    arm_cols = ep.ramp_colours(arm_val, [0, 1, 8, 9, 3, 11])
    in_arm = arm_val > 0.04
    cv[in_arm] = arm_cols[in_arm]
    bulge = np.clip(core * 1.1 + 0.25 * np.exp(-(r / 22.0) ** 2), 0, 1)
    bcols = ep.ramp_colours(bulge, [0, 4, 6, 12, 14, 15, 15])
    in_bulge = bulge > 0.12
    cv[in_bulge] = bcols[in_bulge]

    # pink star-forming knots and a few dark dust flecks along the arms
    for _ in range(70):
        y, x = rng.integers(40, H - 4), rng.integers(236, W - 2)
        if arms[y, x] > 0.55 and 20 < r[y, x] < 120:
            cv[y, x] = 13 if rng.random() < 0.6 else 5
            if rng.random() < 0.3:
                cv[y, x + 1] = 5
    dust = (np.abs(np.cos(2 * (theta - np.log(r / 6.0) / 0.33) + 1.3)) > 0.985) & (r < 60) & (
        r > 14)
    cv[dust] = np.where(cv[dust] > 8, 1, 0)

    # the table's area stays dark: what the galaxy's haze leaves there is dimmed to its
    # darkest blue and grey
    table = table_area()
    dim = {9: 1, 3: 1, 11: 8, 13: 5, 12: 4, 14: 8, 15: 8, 6: 4, 7: 8}
    for bright, dark in dim.items():
        cv[table & (cv == bright)] = dark

    # scattered stars, only faint ones behind the table
    star_cols = [8, 8, 7, 7, 1, 9, 3, 2, 10, 12, 14, 11, 15]
    faint_cols = [8, 8, 1, 7]
    for _ in range(260):
        x, y = rng.integers(0, W), rng.integers(0, H)
        cols = faint_cols if table[y, x] else star_cols
        cv[y, x] = cols[rng.integers(0, len(cols))]
    for x, y, c in ((22, 64, 14), (306, 60, 11), (36, 150, 15), (248, 194, 10),
                    (12, 112, 12), (230, 56, 15), (90, 56, 7), (54, 40, 11)):
        al.sparkle(cv, x, y, 15, c, 3)
    # a small green planet low on the left, lit by the galaxy
    val, m = ep.ellipsoid_light(22, 22, 11, 11, 10.5, 10.5, (0.8, -0.4, 0.35), 0.12, 1.0)
    pl = ep.ramp_colours(val, [0, 2, 2, 10, 10, 15], 10, 164)
    region = cv[164:186, 10:32]
    region[m] = pl[m]
    band = m & (np.abs(np.arange(22)[:, None] - 9 - 0.25 * np.arange(22)[None, :]) < 1)
    region[band & (region == 10)] = 2

    # title lettering across the top
    word = al.chrome_word(al.GAME_TITLE, 4, 4, sky=[15, 11, 9, 1], ground=[5, 13, 15],
                          horizon=1, edge_light=15, edge_dark=8, outline=1, shadow=0)
    x = (W - word.shape[1]) // 2
    al.place(cv, word, x, 4)
    return cv
