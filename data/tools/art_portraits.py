"""The fifteen portraits: five characters, three portraits each (one per column).

1 MIRELA, a starfighter pilot: red hair, blue flight suit.
2 KOBALT, a steel combat robot with a visor.
3 ZUNARI, a blue-skinned alien seer with a tall ridged cranium.
4 HOLGAR, an old engineer with a grey beard, leather cap and brass goggles.
5 MENTAX, a brain floating in a glass sphere on a metal collar.

Colours within 0, 1, 3..9, 12, 14, 15. The outermost ring of each portrait is
covered by the selection highlight when its column is chosen, and the two outer rings
are black, so that the white highlight reads against dark on both sides.
"""

import numpy as np

import egapaint as ep
from art_rules import PORTRAIT_DARK_RINGS
from portrait_kit import Portrait

LEFT_LIGHT = (-0.55, -0.5, 0.75)
RIGHT_LIGHT = (0.6, -0.35, 0.75)
LOW_LIGHT = (0.3, 0.8, 0.55)
FRONT_LIGHT = (-0.15, -0.3, 1.0)


def eye(p, cx, cy, iris, mirror=False, mood="calm", brow=0):
    """An eye about 7 pixels wide centred near (cx, cy); mirror=True for the viewer's
    right eye."""
    x = cx - 3
    if mood == "shut":
        p.pattern(x, cy, [".00000."], {"0": 0}, mirror)
        return
    lid = {"calm": ".00000.", "wide": ".00000.", "angry": "..0000.", "happy": ".00000."}[mood]
    rows = [lid, "0wiiw0.", ".sss..."] if mood != "happy" else [lid, ".wiiw..", "......."]
    p.pattern(x, cy - 1, rows, {"0": 0, "w": 15, "i": iris, "s": brow or 0}, mirror)
    p.put(cx if not mirror else cx - 1, cy, 0)  # pupil
    if mood == "wide":
        p.pattern(x, cy - 2, [".00000."], {"0": 0}, mirror)


def brow_line(p, cx, cy, colour, mood, mirror=False):
    """A brow over the eye at (cx, cy); an angry brow falls towards the nose."""
    rows = {
        "calm": ["######."],
        "angry": ["##.....", ".###...", "...###."],
        "wide": [".#####.", "#.....#"],
        "happy": [".#####."],
    }[mood]
    p.pattern(cx - 3, cy - 4 if mood != "angry" else cy - 5, rows, {"#": colour}, mirror)


# 1 MIRELA ---------------------------------------------------------------------------

def strands(seed, strength=0.2, wave=0.06):
    """Vertical hair strands: a smoothed random value per column, slightly wavy."""
    rng = ep.Rng(seed)
    n = rng.random(84)
    n = (n[:-2] + 2 * n[1:-1] + n[2:]) / 4
    xs, ys = ep.grid(80, 80)
    col = np.clip((xs + 2 * np.sin(ys * 0.15)).astype(int), 0, 81)
    return strength * (n[col] - 0.5) * 2 + wave * np.sin(ys * 0.4 + xs * 0.9)


def skin_blobs(lit_x, eyes=(34, 47), eye_y=37, mouth_y=51, nose_y=46):
    return [(eyes[0], eye_y, 4.5, 2.5, -0.2), (eyes[1], eye_y, 4.5, 2.5, -0.2),
            ((eyes[0] + eyes[1]) / 2, nose_y, 2.5, 1.2, -0.25),
            ((eyes[0] + eyes[1]) / 2, mouth_y + 2.5, 3, 1.2, -0.2),
            (lit_x, eye_y + 6, 4, 3, 0.1)]


def mirela(slot, pal=None):
    light = [LEFT_LIGHT, RIGHT_LIGHT, LOW_LIGHT][slot]
    p = Portrait(light, pal)
    p.background(["bg_blue", "bg_grey", "bg_magenta"][slot], 0.8, 0.0,
                 glow=(56 if slot == 1 else 24, 22, 26, 0.35))
    cx = 40
    hair_tex = strands(11)
    hx = (p.xs - 40) / 26
    hy = (p.ys - 40) / 34
    # hair: a mass behind the head falling to the shoulders
    back = ep.ellipse_mask(80, 80, 40, 37, 23, 26) | ep.polygon_mask(
        80, 80, [(17, 36), (63, 36), (65, 58), (64, 72), (52, 68), (47, 56), (33, 56), (28, 68),
                 (16, 72), (15, 58)])
    p.shade(back, hx, hy, "hair_red", amb=0.0, dif=0.65, shine=0.15, texture=hair_tex)
    # flight suit with a grey neck ring and yellow shoulder stripes
    p.ellipse(cx, 95, 38, 25, "suit", amb=0.1, dif=0.8, shine=0.35)
    for sx in (-1, 1):
        p.line([(cx + sx * 14, 72), (cx + sx * 30, 78)], 14, 2)
        p.line([(cx + sx * 14, 74), (cx + sx * 30, 80)], 6)
    p.ellipse(cx, 66, 13, 5, "metal", amb=0.15, dif=0.85, shine=0.5)
    # neck, in the chin's shadow
    p.cylinder(34, 46, 48, 64, "skin", amb=0.05, dif=0.6,
               blobs=[(40, 52, 8, 4, -0.3)])
    # face
    lit_x = 33 if light[0] < 0 else 47
    p.head(cx, 37, 14, 19, "skin", chin=0.5, jaw_y=0.1, amb=0.38, dif=0.48, shine=0.1,
           blobs=skin_blobs(lit_x))
    # fringe sweeping across the forehead
    fringe = [(23, 34), (24, 23), (30, 15), (40, 12), (51, 14), (57, 21), (58, 32),
              (55, 26), (50, 22), (45, 25), (39, 22), (33, 27), (27, 34)]
    p.poly(fringe, "hair_red", nx=hx * 1.2, ny=(p.ys - 18) / 18 - 0.2, amb=0.05, dif=0.7,
           shine=0.3, texture=hair_tex)
    p.line(fringe[6:], 0)
    iris = [9, 3, 9][slot]
    mood = ["calm", "calm", "angry"][slot]
    for mirror, ex in ((False, 34), (True, 47)):
        brow_line(p, ex, 37, 4, mood, mirror)
        eye(p, ex, 37, iris, mirror, mood, brow=6)
    # nose: lit ridge and shadow side, nostrils
    side = 1 if light[0] < 0 else -1
    for y in range(40, 45):
        p.put(40 + side, y, 6)
    p.put(40 - side, 41, p.colour("skin", 0.8))
    p.pattern(38, 46, ["4.4"], {"4": 4})
    if slot == 2:
        p.pattern(36, 50, [".4444.", "4ffff4", ".4444."], {"4": 4, "f": 15})
    else:
        p.pattern(37, 50, ["64446", ".cec."], {"4": 4, "6": 6, "c": 12, "e": 14})
    if slot == 0:
        # headset: band over the hair, ear cup and microphone boom
        p.line([(21, 36), (24, 24), (32, 16), (40, 14), (48, 16), (56, 24), (59, 36)], 8, 2)
        p.line([(24, 23), (32, 15), (40, 13)], 7)
        p.ellipse(22, 40, 4, 6, "metal", amb=0.2, dif=0.8, shine=0.5)
        p.line([(23, 45), (28, 51), (34, 52)], 7)
        p.put(35, 52, 15)
        p.put(21, 37, 15)
    if slot == 1:
        # flight helmet with the visor pushed up
        helm = p.ys < 31
        p.ellipse(cx, 31, 22, 22, "metal", clip=helm, amb=0.15, dif=0.8, shine=0.6)
        stripe = helm & (np.abs(p.xs - 40) < 3) & ep.ellipse_mask(80, 80, 40, 31, 22, 22)
        p.cv[stripe & (p.cv != 0)] = 1
        p.cv[stripe & (np.abs(p.xs - 40) < 1.2) & (p.cv != 0)] = 9
        p.ellipse(cx, 23, 19, 8, "glass", clip=p.ys < 25, amb=0.05, dif=0.5, shine=0.9, power=6)
        p.cv[30, 18:63][p.cv[30, 18:63] != 0] = 0
        p.cv[29, 18:63][p.cv[29, 18:63] != 0] = 8
        p.ellipse(19, 38, 4, 7, "metal", amb=0.2, dif=0.8, shine=0.4)
        p.ellipse(61, 38, 4, 7, "metal", amb=0.2, dif=0.8, shine=0.4)
        p.line([(19, 44), (26, 56)], 8)
        p.line([(61, 44), (54, 56)], 8)
    if slot == 2:
        # a smudge on the cheek and a cut above the brow
        p.pattern(46, 44, ["66", ".6"], {"6": 6})
        p.put(30, 31, 4)
        p.put(31, 30, 12)


    return p.cv


# 2 KOBALT ---------------------------------------------------------------------------

def kobalt(slot, pal=None):
    light = [LEFT_LIGHT, FRONT_LIGHT, RIGHT_LIGHT][slot]
    p = Portrait(light, pal)
    p.background(["bg_grey", "bg_blue", "bg_red"][slot], 0.9, 0.1)
    cx = 40
    # torso armour, shoulder joints and neck pistons
    p.ellipse(cx, 96, 40, 28, "steel", amb=0.1, dif=0.85, shine=0.5)
    for sx in (-1, 1):
        p.ellipse(cx + sx * 30, 80, 11, 9, "steel", amb=0.15, dif=0.85, shine=0.6)
    p.line([(20, 76), (40, 72), (60, 76)], 8)
    p.cv[73:80, 37:44] = 0
    p.cv[74:80, 38:43] = 12 if slot == 2 else 9
    p.cv[74, 38:43] = 15
    for x in (31, 40, 49):
        p.cylinder(x - 2, x + 2, 56, 70, "metal", amb=0.1, dif=0.9)
    # ear discs
    for ex in (17, 63):
        p.ellipse(ex, 38, 5, 9, "steel", amb=0.2, dif=0.8, shine=0.4)
        p.put(ex, 38, 0)
    # head: a rounded box
    nx = np.clip((p.xs - cx) / 21, -1, 1)
    ny = np.clip((p.ys - 36) / 24, -1, 1)
    boxish = (np.abs(nx) ** 4 + np.abs(ny) ** 4) <= 1
    p.shade(boxish, nx ** 3, ny ** 3, "steel", amb=0.15, dif=0.85, shine=0.6, power=8)
    # brow ridge and seams
    p.cv[26, 22:59][boxish[26, 22:59]] = 8
    p.cv[25, 22:59][boxish[25, 22:59]] = 15
    p.line([(40, 13), (40, 24)], 8)
    for x, y in ((25, 18), (55, 18), (25, 54), (55, 54)):
        p.pattern(x - 1, y - 1, ["f7", "78"], {"f": 15, "7": 7, "8": 8})
    # visor slot with eyes
    p.cv[31:40, 22:59] = 0
    p.cv[30, 22:59] = 8
    p.cv[40, 22:59] = 15
    glow = ["glow_red", "glow_cyan", "glow_red"][slot]
    if slot == 1:
        # scanning beam across the visor
        p.cv[34:37, 23:58] = 1
        p.cv[35, 23:58] = 9
        p.cv[34:37, 44:49] = 15
        p.cv[33:38, 45:48] = 9
        p.cv[34:37, 45:48] = 15
    else:
        for ex in (31, 49):
            v, m = ep.ellipsoid_light(80, 80, ex + 0.5, 35.5, 5, 3, (0, 0, 1), 0.0, 1.0)
            cols = ep.ramp_colours(v * (1.1 if slot == 2 else 0.8), p.ramp(glow))
            p.cv[m] = cols[m]
        if slot == 2:
            # angry slant: armoured lids close down towards the middle
            for sx in (-1, 1):
                p.poly([(cx + sx * 2, 31), (cx + sx * 18, 31), (cx + sx * 18, 33),
                        (cx + sx * 2, 37)], "steel", level=0.25)
    # mouth grille
    for y in range(45, 53, 2):
        p.cv[y, 30:51] = 0
        p.cv[y + 1, 30:51] = 7
    p.cv[44, 30:51] = 8
    # antenna
    p.line([(52, 14), (58, 3)], 7)
    p.ellipse(58.5, 3.5, 2, 2, "glow_red" if slot != 1 else "glow_cyan", amb=0.6, dif=0.4)
    if slot == 2:
        # damage: dents and sparks
        p.pattern(22, 42, ["0.", "80", ".8"], {"0": 0, "8": 8})
        for x, y in ((58, 46), (61, 44), (60, 49), (63, 47)):
            p.put(x, y, 14)
        p.put(60, 46, 15)
    return p.cv


# 3 ZUNARI ---------------------------------------------------------------------------

def zunari(slot, pal=None):
    light = [LEFT_LIGHT, FRONT_LIGHT, LOW_LIGHT][slot]
    p = Portrait(light, pal)
    p.background(["bg_grey", "bg_blue", "bg_red"][slot], 0.9, 0.05,
                 glow=(40, 28, 26, 0.5 if slot == 1 else 0.0))
    cx = 40
    # robe with a high collar and a gold clasp
    p.ellipse(cx, 94, 38, 26, "robe", amb=0.1, dif=0.85, shine=0.2)
    p.poly([(18, 80), (26, 56), (34, 64), (40, 80)], "robe", nx=(p.xs - 20) / 30,
           ny=(p.ys - 60) / 40, amb=0.2, dif=0.8)
    p.poly([(62, 80), (54, 56), (46, 64), (40, 80)], "robe", nx=(p.xs - 60) / 30,
           ny=(p.ys - 60) / 40, amb=0.1, dif=0.7)
    # gold trim along the collar edges
    p.line([(26, 56), (34, 64), (40, 80)], 14)
    p.line([(54, 56), (46, 64), (40, 80)], 6)
    p.line([(18, 80), (26, 56)], 6)
    p.line([(62, 80), (54, 56)], 6)
    p.ellipse(40, 72, 4, 4, "gold", amb=0.3, dif=0.7, shine=0.8)
    # thin neck
    p.cylinder(35, 45, 52, 68, "alien", amb=0.05, dif=0.7)
    # tall cranium narrowing to a small chin
    p.head(cx, 33, 19, 27, "alien", chin=0.72, jaw_y=0.0, amb=0.15, dif=0.8, shine=0.5,
                  power=14,
                  blobs=[(31, 37, 6, 4, -0.2), (49, 37, 6, 4, -0.2), (40, 46, 5, 2, -0.1)],
                  rim=((-p.light[0], 0.0) if abs(p.light[0]) > 0.1 else (1.0, 0.0), 3, 0.4))
    # ridges over the crown
    for dx in (-9, 0, 9):
        p.line([(cx + dx * 0.5, 8), (cx + dx, 22)], 1)
        p.line([(cx + dx * 0.5 + 1, 8), (cx + dx + 1, 22)], 9)
    # large almond eyes
    for mirror in (False, True):
        sx = -1 if not mirror else 1
        ex = cx + sx * 9
        pts = [(ex - 6 * sx, 36), (ex - 1 * sx, 32), (ex + 5 * sx, 35), (ex + 6 * sx, 38),
               (ex + 1 * sx, 41), (ex - 4 * sx, 40)]
        if slot == 1:
            m = p.poly(pts, "glow_red", level=0.66)
            p.put(ex - sx, 35, 15)
            p.put(ex, 36, 15)
        else:
            m = p.poly(pts, "alien", level=0.0)
            p.put(ex - 2 * sx, 35, 15)
            p.put(ex - 3 * sx, 35, 9)
        if slot == 2:
            # narrowed in anger: the upper part of the eye shut by the lid
            lid = m & (p.ys < 36.5)
            p.cv[lid] = 1
    # cheek ridges under the eyes
    for mirror in (False, True):
        p.pattern(27, 43, ["1......", ".11....", "...111."], {"1": 1}, mirror)
    if slot == 1:
        # third eye opening on the brow, and the glow around the eyes
        p.pattern(37, 24, [".111.", "1cec1", ".111."], {"1": 1, "c": 12, "e": 14})
        p.put(39, 25, 15)
    # nostril slits and a small mouth
    p.put(38, 45, 0)
    p.put(42, 45, 0)
    if slot == 2:
        p.pattern(36, 50, ["0000000", ".f.f.f."], {"0": 0, "f": 15})
    else:
        p.pattern(37, 50, [".000.", "0...0" if slot == 0 else "....."], {"0": 1})
    return p.cv


# 4 HOLGAR ---------------------------------------------------------------------------

def holgar(slot, pal=None):
    light = [LEFT_LIGHT, RIGHT_LIGHT, FRONT_LIGHT][slot]
    p = Portrait(light, pal)
    p.background(["bg_grey", "bg_red", "bg_blue"][slot], 0.95, 0.1)
    cx = 40
    # work coat with a fur collar
    p.ellipse(cx, 95, 40, 27, "leather", amb=0.05, dif=0.6)
    p.ellipse(cx, 70, 28, 9, "beard", amb=0.2, dif=0.6, bias=-0.15)
    # broad face
    lit_x = 32 if light[0] < 0 else 48
    p.head(cx, 38, 17, 20, "skin", chin=0.25, jaw_y=0.2, amb=0.28, dif=0.62, shine=0.1,
           blobs=skin_blobs(lit_x, (33, 47), 38, 52, 47))
    # ears
    p.ellipse(22, 40, 3, 5, "skin", amb=0.1, dif=0.6)
    p.ellipse(58, 40, 3, 5, "skin", amb=0.1, dif=0.6)
    # beard and moustache
    beard = ep.polygon_mask(80, 80, [(23, 42), (27, 52), (33, 56), (47, 56), (53, 52), (57, 42),
                                     (60, 56), (54, 70), (40, 77), (26, 70), (20, 56)])
    nx = (p.xs - cx) / 22
    ny = (p.ys - 60) / 22
    p.shade(beard, nx, ny, "beard", amb=0.2, dif=0.85, shine=0.2)
    rng = ep.Rng(4)
    for _ in range(60):
        x, y = int(rng.integers(22, 58)), int(rng.integers(50, 76))
        if beard[y, x]:
            p.put(x, y, 8 if rng.random() < 0.6 else 15)
    p.poly([(30, 50), (36, 47), (40, 48), (44, 47), (50, 50), (48, 53), (40, 51), (32, 53)],
           "beard", nx=nx, ny=(p.ys - 40) / 20, amb=0.3, dif=0.8)
    if slot == 2:
        p.pattern(35, 53, [".000000000", "..0ffff0..", "...0440..."], {"0": 0, "f": 15, "4": 4})
    else:
        p.pattern(36, 54, ["00000000"], {"0": 4})
    # nose: a big round one
    p.ellipse(40, 45, 4, 3.5, "skin", amb=0.25, dif=0.65, shine=0.4)
    p.put(38, 47, 4)
    p.put(42, 47, 4)
    # wrinkles
    for y in (29, 31):
        p.line([(33, y), (47, y)], 6)
    mood = ["calm", "calm", "happy"][slot]
    for mirror, ex in ((False, 33), (True, 47)):
        if slot != 1:
            eye(p, ex, 38, 3, mirror, mood, brow=6)
        brow_line(p, ex, 37, 7, "calm" if slot != 1 else "angry", mirror)
    # leather cap
    cap = p.ys < 28
    p.ellipse(cx, 30, 20, 18, "leather", clip=cap, amb=0.05, dif=0.6, shine=0.3)
    p.cv[27, 20:61][p.cv[27, 20:61] != 0] = 0
    # brass goggles: on the cap, or over the eyes
    gy = 24 if slot != 1 else 38
    p.line([(19, gy), (61, gy)], 0, 3)
    for gx in (32, 48):
        p.ellipse(gx, gy, 7, 6, "gold", amb=0.2, dif=0.85, shine=0.7)
        p.ellipse(gx, gy, 4.5, 4, "glass", amb=0.1, dif=0.7, shine=0.9, power=4)
        p.put(gx - 2, gy - 2, 15)
    if slot == 1:
        p.line([(40, gy - 1), (40, gy + 1)], 6)
        # dark welding lenses catching the arc, and sparks flying up from below
        for gx in (32, 48):
            p.ellipse(gx, gy, 4.5, 4, "bg_blue", amb=0.0, dif=0.5)
            p.put(gx + 1, gy + 1, 14)
            p.put(gx + 2, gy + 1, 15)
        for (x0, y0), (x1, y1) in (((66, 78), (72, 64)), ((62, 79), (60, 68)),
                                   ((70, 79), (77, 71)), ((64, 77), (67, 60))):
            p.line([(x0, y0), (x1, y1)], 14)
            p.put(x1, y1, 15)
        p.ellipse(68, 80, 8, 4, "glow_red", amb=0.5, dif=0.5)
    return p.cv


# 5 MENTAX ---------------------------------------------------------------------------

def mentax(slot, pal=None):
    light = [LEFT_LIGHT, FRONT_LIGHT, RIGHT_LIGHT][slot]
    p = Portrait(light, pal)
    p.background(["bg_blue", "bg_magenta", "bg_red"][slot], 0.8, 0.2)
    cx, cy, r = 40, 36, 27
    # pedestal collar
    p.ellipse(cx, 76, 30, 12, "metal", amb=0.15, dif=0.85, shine=0.5)
    p.cylinder(16, 63, 64, 79, "metal", amb=0.1, dif=0.9, shine=0.0)
    p.ellipse(cx, 64, 24, 6, "metal", amb=0.2, dif=0.8, shine=0.6)
    for i, x in enumerate(range(22, 60, 7)):
        lit = (i + slot) % 2 == 0
        p.cv[70:73, x : x + 3] = (14 if lit else 6) if slot != 2 else (12 if lit else 4)
        p.put(x, 70, 15 if lit else 7)
    # liquid inside the sphere
    inside = ep.ellipse_mask(80, 80, cx, cy, r - 1, r - 1)
    v = 0.35 + 0.25 * (1 - (p.ys - (cy - r)) / (2 * r))
    p.cv[inside] = ep.ramp_colours(v * 0.7, p.ramp(["glass", "glow_cyan", "bg_red"][slot]))[inside]
    # brain: two hemispheres with winding folds
    p.ellipse(40, 48, 7, 5, "brain", amb=0.1, dif=0.6, bias=-0.2)
    rng = ep.Rng(21)
    folds = (np.sin(p.xs * 0.8 + 4 * ep.smooth_noise(rng, 80, 80, 10))
             + np.sin(p.ys * 0.9 + 4 * ep.smooth_noise(rng, 80, 80, 10)))
    lobes = np.zeros((80, 80), dtype=bool)
    for hx in (32.5, 47.5):
        lobes |= p.ellipse(hx, 33, 11.5, 14, "brain", amb=0.15, dif=0.85, shine=0.15,
                           texture=0.1 * np.cos(folds * 2.0))
    p.cv[lobes & (np.abs(folds) < 0.16)] = 5
    p.cv[lobes & (np.abs(p.xs - 40) < 0.6)] = 5
    # a cable feeding the brain stem
    p.cylinder(38, 42, 50, 60, "metal", amb=0.1, dif=0.8)
    # bubbles
    for bx, by in ((20, 40), (23, 50), (58, 44), (55, 54), (61, 30)):
        p.put(bx, by, 15)
        p.put(bx + 1, by + 1, 9)
    if slot == 1:
        # thought sparks crackling over the brain
        p.line([(26, 18), (30, 22), (28, 26), (33, 30)], 14)
        p.line([(54, 16), (50, 21), (53, 24), (48, 29)], 14)
        p.line([(40, 12), (42, 17), (39, 20)], 15)
    # glass: rim, window reflection and glints
    rim = ep.ellipse_mask(80, 80, cx, cy, r + 0.5, r + 0.5) & ~inside
    p.cv[rim] = 9
    d = np.hypot(p.xs - cx, p.ys - cy) / r
    ang = np.arctan2(p.ys - cy, p.xs - cx)
    window = inside & (d > 0.78) & (d < 0.9) & (ang > -2.7) & (ang < -1.9)
    p.cv[window] = 15
    glint = inside & (d > 0.72) & (d < 0.95) & (ang > -2.95) & (ang < -1.6) & ~window
    p.cv[glint & (ep.threshold(80, 80) < 0.4)] = 15
    arc = rim & (p.xs < cx) & (p.ys < cy)
    p.cv[arc] = 15
    return p.cv


CHARACTERS = [mirela, kobalt, zunari, holgar, mentax]


def make_sheet():
    sheet = ep.canvas(240, 400)
    for c, draw in enumerate(CHARACTERS):
        for slot in range(3):
            tile = draw(slot)
            r = PORTRAIT_DARK_RINGS
            tile[:r, :] = tile[-r:, :] = tile[:, :r] = tile[:, -r:] = 0
            sheet[c * 80 : c * 80 + 80, slot * 80 : slot * 80 + 80] = tile
    return sheet
