"""FramesPicture: the selection screen's grey machinery, in colours 0, 7, 8, 15 only.

Black display windows are left where the portraits and captions go: three 80 x 80
portrait windows at x 16, 120, 224, y 36, each with a black gap all round between it
and its lip, so that the white highlight box on the window's edge reads; caption
windows under them at y 131; a small window at the top centre; a two-line panel across
the bottom whose upper line takes the long caption.
"""

import numpy as np

import art_font as af
import egapaint as ep

W, H = 320, 200
METAL = [0, 8, 7, 15]
LIGHT = (-0.6, -0.8, 0.9)


def plate(cv, x0, y0, x1, y1, base=0.45, grad=0.25, light_edge=15, dark_edge=0):
    """A raised metal plate: dithered face darkening downwards, bevelled edges."""
    w, h = x1 - x0 + 1, y1 - y0 + 1
    xs, ys = ep.grid(w, h)
    # brushed finish: a soft top-to-bottom gradient with faint horizontal streaks
    streak = 0.06 * np.sin(ys * 2.1 + np.sin(ys * 0.7) * 2) * (1 + 0 * xs)
    val = base + grad * (0.5 - ys / max(1, h - 1)) - 0.08 * (xs / max(1, w - 1)) + streak
    face = ep.ramp_colours(val, [0, 8, 7], x0, y0)
    cv[y0 : y1 + 1, x0 : x1 + 1] = face
    cv[y0, x0 : x1 + 1] = light_edge
    cv[y0 : y1 + 1, x0] = light_edge
    cv[y1, x0 : x1 + 1] = dark_edge
    cv[y0 : y1 + 1, x1] = dark_edge
    cv[y0 + 1, x0 + 1 : x1] = 7
    cv[y0 + 1 : y1, x0 + 1] = 7
    cv[y1 - 1, x0 + 1 : x1] = 8
    cv[y0 + 1 : y1, x1 - 1] = 8


def recess(cv, x0, y0, x1, y1, depth=2):
    """A window sunk into the plate: dark upper-left lip, lit lower-right lip, black inside."""
    for d in range(depth, 0, -1):
        cv[y0 - d, x0 - d : x1 + d + 1] = 0 if d == 1 else 8
        cv[y0 - d : y1 + d + 1, x0 - d] = 0 if d == 1 else 8
        cv[y1 + d, x0 - d : x1 + d + 1] = 15 if d == depth else 7
        cv[y0 - d : y1 + d + 1, x1 + d] = 15 if d == depth else 7
    cv[y0 : y1 + 1, x0 : x1 + 1] = 0


def rivet(cv, x, y):
    cv[y - 1, x - 1 : x + 2] = [15, 15, 7]
    cv[y, x - 1 : x + 2] = [15, 7, 8]
    cv[y + 1, x - 1 : x + 2] = [7, 8, 0]


def pipe(cv, x0, y0, x1, y1, vertical):
    w, h = x1 - x0 + 1, y1 - y0 + 1
    if vertical:
        val = ep.cylinder_light(w, h, 0, w - 1, LIGHT, True, 0.05, 0.95)
    else:
        val = ep.cylinder_light(w, h, 0, h - 1, LIGHT, False, 0.05, 0.95)
    cv[y0 : y1 + 1, x0 : x1 + 1] = ep.ramp_colours(val, METAL, x0, y0)
    # collars every so often
    step = 22
    if vertical:
        for y in range(y0 + 6, y1 - 3, step):
            cv[y : y + 3, x0 - 1 : x1 + 2] = ep.ramp_colours(
                ep.cylinder_light(w + 2, 3, 0, w + 1, LIGHT, True, 0.2, 0.9), METAL, x0, y)
            cv[y + 3, x0 - 1 : x1 + 2] = 0
    else:
        for x in range(x0 + 6, x1 - 3, step):
            cv[y0 - 1 : y1 + 2, x : x + 3] = ep.ramp_colours(
                ep.cylinder_light(3, h + 2, 0, h + 1, LIGHT, False, 0.2, 0.9), METAL, x, y0)
            cv[y0 - 1 : y1 + 2, x + 3] = 0


def lamp(cv, cx, cy, lit):
    """A round lamp, 7 pixels across, in a dark socket."""
    val, m = ep.ellipsoid_light(9, 9, 4.5, 4.5, 4.5, 4.5, LIGHT, 0.1, 0.7, 0.6, 6)
    sock = ep.ellipse_mask(9, 9, 4.5, 4.5, 4.6, 4.6)
    glass = ep.ellipse_mask(9, 9, 4.5, 4.5, 3.4, 3.4)
    ramp = [8, 7, 15] if lit else [0, 8, 7]
    cols = ep.ramp_colours(val * (1.0 if lit else 0.8), ramp, cx, cy)
    region = cv[cy - 4 : cy + 5, cx - 4 : cx + 5]
    region[sock] = 0
    region[glass] = cols[glass]
    region[2, 3] = 15
    if lit:
        region[3, 3] = 15


def grille(cv, x0, y0, x1, y1):
    for y in range(y0, y1 + 1, 3):
        cv[y, x0 : x1 + 1] = 0
        cv[y + 1, x0 : x1 + 1] = 8
        if y + 2 <= y1:
            cv[y + 2, x0 : x1 + 1] = 7


def gauge(cv, cx, cy, r, angle):
    val, m = ep.ellipsoid_light(2 * r + 1, 2 * r + 1, r + 0.5, r + 0.5, r + 0.5, r + 0.5,
                                (0.6, 0.8, 0.6), 0.1, 0.8)
    region = cv[cy - r : cy + r + 1, cx - r : cx + r + 1]
    ring = ep.ramp_colours(val, METAL, cx, cy)
    region[m] = ring[m]
    face = ep.ellipse_mask(2 * r + 1, 2 * r + 1, r + 0.5, r + 0.5, r - 1.2, r - 1.2)
    region[face] = 0
    for a in np.linspace(-2.4, 2.4, 7):
        tx = int(round(r + (r - 2.2) * np.sin(a)))
        ty = int(round(r - (r - 2.2) * np.cos(a)))
        region[ty, tx] = 7
    nx = r + (r - 2.5) * np.sin(angle)
    ny = r - (r - 2.5) * np.cos(angle)
    needle = ep.line_mask(2 * r + 1, 2 * r + 1, [(r, r), (nx, ny)])
    region[needle] = 15
    region[r, r] = 7


def engrave(cv, x, y, text):
    """Legend lettering pressed into the metal: dark border, mid body, pale top edge."""
    af.draw_text(cv, x, y, text, colours=(0, 8, 7))


def hazard(cv, x0, y0, x1, y1):
    """Diagonal warning stripes in the two greys, with a dark rim."""
    xs, ys = ep.grid(x1 - x0 + 1, y1 - y0 + 1)
    band = ((xs + x0 + ys + y0) // 4) % 2 == 0
    cv[y0 : y1 + 1, x0 : x1 + 1] = np.where(band, 7, 8)
    cv[y0, x0 : x1 + 1] = 0
    cv[y1, x0 : x1 + 1] = 0


def make():
    cv = ep.canvas(W, H)
    xs, ys = ep.grid(W, H)
    # backdrop: dark bulkhead with vertical ribs
    back = 0.2 + 0.12 * np.cos(xs * np.pi / 12.0) ** 8 - 0.1 * (ys / H)
    cv[:, :] = ep.ramp_colours(back, [0, 8, 7])
    for x in range(6, W, 24):
        cv[:, x] = 0

    # side pipes, a header pipe feeding the top panel, and down-pipes between frames
    pipe(cv, 1, 0, 6, H - 1, True)
    pipe(cv, W - 7, 0, W - 2, H - 1, True)
    pipe(cv, 0, 10, 108, 15, False)
    pipe(cv, 212, 10, W - 1, 15, False)
    for px in (104, 208):
        pipe(cv, px, 16, px + 7, 150, True)

    # top centre panel with its caption window and two lamps
    plate(cv, 110, 0, 210, 25)
    recess(cv, 124, 5, 196, 18)
    for x, y in ((114, 4), (206, 4), (114, 21), (206, 21)):
        rivet(cv, x, y)
    lamp(cv, 116, 12, True)
    lamp(cv, 204, 12, False)

    # portrait frames: a plate per frame, the window sunk in it, lamps, caption window
    for k, wx in enumerate((16, 120, 224)):
        px0, px1 = wx - 8, wx + 87
        plate(cv, px0, 28, px1, 150)
        recess(cv, wx, 36, wx + 79, 115, 3)
        # a black gap between the lip and the window, for the highlight box to show on
        cv[35, wx - 1 : wx + 81] = 0
        cv[116, wx - 1 : wx + 81] = 0
        cv[35:117, wx - 1] = 0
        cv[35:117, wx + 80] = 0
        for x in (px0 + 3, px1 - 3):
            for y in (31, 147):
                rivet(cv, x, y)
        # lamp row on a dark strip under the window
        cv[120:128, wx + 6 : wx + 74] = 0
        cv[119, wx + 6 : wx + 74] = 8
        cv[128, wx + 6 : wx + 74] = 15
        for i in range(6):
            lamp(cv, wx + 12 + i * 11, 124, lit=(i + k) % 3 == 0)
        recess(cv, wx + 4, 131, wx + 76, 144)

    # bottom panel: the caption line, and a second line with the raised legend
    plate(cv, 24, 151, 295, 199, base=0.55)
    hazard(cv, 28, 154, 35, 196)
    hazard(cv, 284, 154, 291, 196)
    recess(cv, 40, 157, 280, 170)
    cv[177:193, 40:281] = ep.ramp_colours(
        0.55 - 0.3 * ys[177:193, 40:281] / 200.0 * 0 - 0.02 * (ys[177:193, 40:281] - 177),
        [0, 8, 7], 40, 177)
    cv[176, 40:281] = 0
    cv[193, 40:281] = 15
    cv[177:193, 40] = 0
    cv[177:194, 280] = 15
    af.draw_text(cv, 64, 178, "CHOOSE YOUR CREW", colours=(0, 7, 15))
    return cv
