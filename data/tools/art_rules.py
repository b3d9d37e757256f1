"""What both builds' art must respect on the screen and in the font: the areas the program
clears to colour 0 over FramesPicture, and the font's cells. Standard library only."""

# Areas of FramesPicture that must be colour 0: the three portrait windows and the
# caption boxes, which are cleared to 0 at run time (x, y, width, height).
FRAMES_BLACK_AREAS = [
    ("portrait window 1", 16, 36, 80, 80),
    ("portrait window 2", 120, 36, 80, 80),
    ("portrait window 3", 224, 36, 80, 80),
    ("top caption", 124, 5, 73, 14),
    ("column 1 caption", 20, 131, 73, 14),
    ("column 2 caption", 124, 131, 73, 14),
    ("column 3 caption", 228, 131, 73, 14),
    ("bottom caption", 40, 157, 241, 14),
]

# The selection's highlight box is a white line on a portrait window's outermost pixels.
# It stands out only against dark on both sides: the frames picture keeps the pixels right
# outside each window black, and every portrait keeps its outer rings black.
PORTRAIT_DARK_RINGS = 2

GLYPH_COUNT = 46
CELL_W, CELL_H = 12, 14
FONT_CELLS_PER_ROW = 16
BLANK_CODES = range(14, 20)
