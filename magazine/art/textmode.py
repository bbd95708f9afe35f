"""A small canvas of PC text-mode cells for the issue's generated art.

A cell is (character, attribute): a code page 437 byte and the attribute
byte (foreground in bits 0-3, background in bits 4-6). The cell (0, 0),
character 0 on black, stands for "transparent": the build converts every
picture with `tbm convert --transparent 00:00`, which stores such cells as
transparent runs, so what lies beneath shows through in the reader.
"""

import collections
import subprocess

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN = range(8, 12)
LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(12, 16)

TRANSPARENT = (0, 0)

# Code page 437 glyphs 0x01-0x1F, which Python's codec treats as controls.
_LOW = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642" \
       "\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac" \
       "\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def cp437(ch):
    """The code page 437 byte of one Unicode character."""
    i = _LOW.find(ch)
    if i >= 0:
        return i + 1
    if ch == "\u2302":
        return 0x7F
    return ch.encode("cp437")[0]


def attr(fg, bg=BLACK):
    assert 0 <= fg < 16 and 0 <= bg < 8, (fg, bg)
    return fg | bg << 4


class Canvas:
    def __init__(self, width, height, fill=(0x20, LIGHT_GREY)):
        self.width = width
        self.height = height
        self.cells = [[fill] * width for _ in range(height)]

    def put(self, x, y, ch, fg, bg=BLACK):
        if 0 <= x < self.width and 0 <= y < self.height:
            code = ch if isinstance(ch, int) else cp437(ch)
            self.cells[y][x] = (code, attr(fg, bg))

    def put_cell(self, x, y, cell):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.cells[y][x] = cell

    def get(self, x, y):
        return self.cells[y][x]

    def text(self, x, y, s, fg, bg=BLACK):
        for i, ch in enumerate(s):
            self.put(x + i, y, ch, fg, bg)

    def centre(self, y, s, fg, bg=BLACK, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        self.text(x0 + (x1 - x0 - len(s)) // 2, y, s, fg, bg)

    def right(self, x_end, y, s, fg, bg=BLACK):
        self.text(x_end - len(s), y, s, fg, bg)

    def fill(self, x0, y0, x1, y1, ch, fg, bg=BLACK):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, ch, fg, bg)

    def hline(self, x0, x1, y, ch, fg, bg=BLACK):
        self.fill(x0, y, x1, y + 1, ch, fg, bg)

    def box(self, x0, y0, x1, y1, fg, bg=BLACK, double=False, fill=True):
        """A frame whose outer corners are (x0, y0) and (x1 - 1, y1 - 1)."""
        h, v, tl, tr, bl, br = ("═║╔╗╚╝" if double else "─│┌┐└┘")
        if fill:
            self.fill(x0, y0, x1, y1, " ", fg, bg)
        self.hline(x0 + 1, x1 - 1, y0, h, fg, bg)
        self.hline(x0 + 1, x1 - 1, y1 - 1, h, fg, bg)
        for y in range(y0 + 1, y1 - 1):
            self.put(x0, y, v, fg, bg)
            self.put(x1 - 1, y, v, fg, bg)
        self.put(x0, y0, tl, fg, bg)
        self.put(x1 - 1, y0, tr, fg, bg)
        self.put(x0, y1 - 1, bl, fg, bg)
        self.put(x1 - 1, y1 - 1, br, fg, bg)

    def blit(self, other, x0, y0, keep_transparent=False):
        for y in range(other.height):
            for x in range(other.width):
                c = other.cells[y][x]
                if keep_transparent or c != TRANSPARENT:
                    self.put_cell(x0 + x, y0 + y, c)

    def xbin(self, credits=None):
        """The canvas as an uncompressed XBin file: no palette, no font;
        with credits, a Credits tuple, it ends in their SAUCE record."""
        out = bytearray(b"XBIN\x1a")
        out += self.width.to_bytes(2, "little")
        out += self.height.to_bytes(2, "little")
        out += bytes([16, 0])
        for row in self.cells:
            for ch, a in row:
                out += bytes([ch, a])
        if credits is not None:
            out += sauce(credits, len(out))
        return bytes(out)


# A picture's credits, as its SAUCE record carries them.
Credits = collections.namedtuple("Credits", ["title", "author", "group"])

# The date every record carries: the issue's, so that a build never depends
# on the day it runs.
SAUCE_DATE = "20261218"


def sauce(credits, data_size, data_type=6, file_type=0):
    """The end-of-file mark and the 128-byte SAUCE record of a file of
    data_size bytes: by default data type 6 (XBin), whose size is in its
    own header, so no type information, no comments and no flags; the
    soundtrack is data type 4 (audio), file type 0 (MOD)."""
    def field(text, size):
        data = bytes(cp437(ch) for ch in text)
        if len(data) > size:
            raise ValueError("SAUCE: \"%s\" is over %d characters" %
                             (text, size))
        return data.ljust(size, b" ")
    record = (b"SAUCE00" + field(credits.title, 35) +
              field(credits.author, 20) + field(credits.group, 20) +
              SAUCE_DATE.encode("ascii") + data_size.to_bytes(4, "little") +
              bytes([data_type, file_type]) + bytes(8) + bytes([0, 0]) +
              bytes(22))
    assert len(record) == 128
    return b"\x1a" + record


def figlet_pixels(text, font="banner"):
    """The text set in a FIGlet font, as rows of booleans (ink or not)."""
    out = subprocess.run(["figlet", "-f", font, "-w", "1000", text],
                         check=True, capture_output=True, text=True).stdout
    rows = out.rstrip("\n").split("\n")
    while rows and not rows[-1].strip():
        rows.pop()
    while rows and not rows[0].strip():
        rows.pop(0)
    width = max(len(r.rstrip()) for r in rows)
    return [[c != " " for c in r.ljust(width)[:width]] for r in rows]


def half_block(canvas, pixels, x0, y0, fg_of_row, bg=BLACK, empty=None):
    """Draws a pixel picture two pixels to a cell, with the half blocks.

    fg_of_row(cell_row) gives the ink colour of a cell row; empty is the cell
    for a cell with no ink (None keeps what is there).
    """
    if len(pixels) % 2:
        pixels = pixels + [[False] * len(pixels[0])]
    for r in range(0, len(pixels), 2):
        fg = fg_of_row(r // 2)
        for x in range(len(pixels[r])):
            top, bottom = pixels[r][x], pixels[r + 1][x]
            if top and bottom:
                canvas.put(x0 + x, y0 + r // 2, "█", fg, bg)
            elif top:
                canvas.put(x0 + x, y0 + r // 2, "▀", fg, bg)
            elif bottom:
                canvas.put(x0 + x, y0 + r // 2, "▄", fg, bg)
            elif empty is not None:
                canvas.put_cell(x0 + x, y0 + r // 2, empty)
    return (len(pixels[0]), len(pixels) // 2)


def full_block(canvas, pixels, x0, y0, fg_of_row, bg=BLACK, shadow=None):
    """Draws a pixel picture one pixel to a cell; shadow=(char, fg) adds a
    drop shadow one cell down and to the right."""
    if shadow:
        ch, fg = shadow
        for y, row in enumerate(pixels):
            for x, ink in enumerate(row):
                if ink:
                    canvas.put(x0 + x + 1, y0 + y + 1, ch, fg, bg)
    for y, row in enumerate(pixels):
        for x, ink in enumerate(row):
            if ink:
                canvas.put(x0 + x, y0 + y, "█", fg_of_row(y), bg)
    return (len(pixels[0]), len(pixels))
