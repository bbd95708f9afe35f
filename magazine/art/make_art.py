#!/usr/bin/env python3
"""Draws every generated picture of the issue as an XBin file.

    make_art.py OUT_DIR

writes OUT_DIR/<archive name with .xb for .tbm>, for instance
OUT_DIR/assets/menu-bg.xb, and OUT_DIR/transparent.txt, the pictures that
hold transparent cells; scripts/build-magazine turns each into the TBM of
the same name. The same run always writes the same bytes: nothing here
is random and nothing depends on the time.
"""

import collections
import math
import os
import re
import sys
import tomllib

import make_music
from textmode import (BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN,
                      LIGHT_GREY, DARK_GREY, LIGHT_BLUE, LIGHT_GREEN,
                      LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE,
                      TRANSPARENT, Canvas, Credits, attr, figlet_pixels,
                      full_block, half_block)

ISSUE = "issue 1"

HERE = os.path.dirname(os.path.abspath(__file__))
MAGAZINE = os.path.dirname(HERE)
MENU_HEADER = os.path.join(os.path.dirname(MAGAZINE), "src", "menu_element.h")


def fail(message):
    sys.exit("make_art.py: " + message)


# What only the art says of each section, by its folder; its name comes from
# menu.toml and its colours from its section.toml.
Extra = collections.namedtuple("Extra", [
    "course",   # what the section plays on the menu card
    "tagline",  # under the name in the list's header
    "hi",       # its highlight colour
    "blurb",    # two lines for the menu card
])

EXTRAS = {
    "0about": Extra("the house", "read me first", LIGHT_CYAN,
                    ("How to read the magazine, key by key and screen by "
                     "screen,", "at home, on the web or on a phone, and "
                     "who cooks here.")),
    "1thought": Extra("starter", "food for thought", WHITE,
                      ("Essays on text mode as a medium: eighty columns, "
                       "sixteen", "colours, and why a grid of cells is "
                       "enough.")),
    "2meat": Extra("main course", "the formats", YELLOW,
                   ("The file formats laid bare: the TYAR archive, TBM "
                    "pictures", "and their runs, the configuration files.")),
    "3vegetar": Extra("side dishes", "the recipes", WHITE,
                      ("Making an issue step by step: Markdown in, one "
                       "command,", "an archive out. Wholesome and good for "
                       "you.")),
    "4lunatic": Extra("dessert", "after hours", WHITE,
                      ("Lighter fare: text-mode tricks, a puzzle, and what "
                       "the", "kitchen staff get up to after closing.")),
    "5drinks": Extra("from the bar", "the reference", WHITE,
                     ("The toolchain's reference, served neat: every command "
                      "of", "tyissue, tbm, tyset, tycfg, tyar, typreview and "
                      "the scripts.")),
    "6gallery": Extra("on the walls", "the pictures", WHITE,
                      ("Pictures made with the tools: the cover, the "
                       "goodbye, and", "studies of the palette and the "
                       "character set.")),
}

Section = collections.namedtuple("Section", [
    "folder",   # the menu's fixed folder
    "name",     # as lettered on the card and the list's header
    "dark",     # the paper of its selected band (its selected title's)
    "light",    # the ink of its bylines
] + list(Extra._fields))

_COLOURS = {"black": BLACK, "blue": BLUE, "green": GREEN, "cyan": CYAN,
            "red": RED, "magenta": MAGENTA, "brown": BROWN,
            "light grey": LIGHT_GREY, "dark grey": DARK_GREY,
            "light blue": LIGHT_BLUE, "light green": LIGHT_GREEN,
            "light cyan": LIGHT_CYAN, "light red": LIGHT_RED,
            "light magenta": LIGHT_MAGENTA, "yellow": YELLOW, "white": WHITE}


def colour_pair(where, text):
    """(ink, paper) of a configuration colour such as "white on blue"."""
    words = " ".join(text.lower().replace("gray", "grey").split())
    ink, _, paper = words.partition(" on ")
    if ink not in _COLOURS or paper not in _COLOURS:
        fail("%s: colour \"%s\" is not INK on PAPER" % (where, text))
    return _COLOURS[ink], _COLOURS[paper]


def read_toml(path):
    try:
        with open(path, "rb") as f:
            return tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError) as e:
        fail("%s: %s" % (path, e))


def need(table, key, where):
    if key not in table:
        fail("%s: no \"%s\"" % (where, key))
    return table[key]


def read_sections():
    """The sections in the menu's order, as menu.toml and each section.toml
    describe them."""
    menu_path = os.path.join(MAGAZINE, "menu.toml")
    sections = []
    for i, entry in enumerate(read_toml(menu_path).get("sections", [])):
        where = "%s: section %d" % (menu_path, i + 1)
        folder = os.path.dirname(need(entry, "path", where))
        name = need(entry, "name", where)
        if folder not in EXTRAS:
            fail("%s: section folder \"%s\" has no art here" %
                 (menu_path, folder))
        path = os.path.join(MAGAZINE, folder, "section.toml")
        section = read_toml(path)
        if section.get("title") != name:
            fail("%s: title \"%s\" is not the menu's name \"%s\"" %
                 (path, section.get("title"), name))
        colors = need(section, "colors", path)
        _, dark = colour_pair(path, need(colors, "selected_title", path))
        light, _ = colour_pair(path, need(colors, "byline", path))
        sections.append(Section(folder, name, dark, light,
                                *EXTRAS[folder]))
    if [s.folder for s in sections] != list(EXTRAS):
        fail("%s lists %s; the art draws %s" %
             (menu_path, [s.folder for s in sections], list(EXTRAS)))
    return sections


# The menu's band layout the art is drawn for, which must be the reader's:
# the blurbs, separators and the card's height are laid out for these rows.
BAND_TOP = 10       # the first section's band on the menu background
BAND_STEP = 16      # rows from one band to the next
BAND_HEIGHT = 6     # rows of a band, which the reader centres on screen
OVERLAY_ROW = 2     # the overlay's first row within its band
MENU_HEIGHT = 122   # puts the last band where the others sit on screen
SCREEN_ROWS = 25


def menu_scroll(i):
    """The card's row at the top of the screen with section i selected, as
    the reader scrolls it: the first at the top, the last at the bottom,
    the others with their band centred, rounded up."""
    if i == 0:
        return 0
    if i == len(SECTIONS) - 1:
        return MENU_HEIGHT - SCREEN_ROWS
    return BAND_TOP + BAND_STEP * i - (SCREEN_ROWS - BAND_HEIGHT) // 2


def check_menu_constants():
    """Fails unless the reader places the bands where the art draws them."""
    try:
        with open(MENU_HEADER, encoding="utf-8") as f:
            header = f.read()
    except OSError as e:
        fail(str(e))
    for name, ours in (("c_first_band_y", BAND_TOP),
                       ("c_band_step", BAND_STEP),
                       ("c_band_height", BAND_HEIGHT),
                       ("c_overlay_y_offset", OVERLAY_ROW)):
        found = re.findall(
            r"\bconst\s+coord_t\s+%s\s*=\s*(\d+)\s*;" % name, header)
        if len(found) != 1:
            fail("%s: no single \"const coord_t %s = N;\"" %
                 (MENU_HEADER, name))
        if int(found[0]) != ours:
            fail("%s: %s is %s, but the menu's art is drawn for %d: change "
                 "both together" % (MENU_HEADER, name, found[0], ours))


# The seven sections, in the menu's order.
SECTIONS = read_sections()


# Pictures holding transparent cells, which the build converts with
# --transparent; listed in OUT_DIR/transparent.txt.
_with_transparency = []


def write(out_dir, name, canvas, credits=None):
    path = os.path.join(out_dir, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(canvas.xbin(credits))
    if any(cell == TRANSPARENT for row in canvas.cells for cell in row):
        _with_transparency.append(name)


def shade_bar(c, y, x0, x1, fg, bg=BLACK, mirror=True):
    """A row that thickens from light shade at the ends to solid."""
    n = x1 - x0
    for i in range(n):
        d = min(i, n - 1 - i) if mirror else i
        ch = "░" if d < 2 else "▒" if d < 4 else "▓" if d < 6 else "█"
        c.put(x0 + i, y, ch, fg, bg)


# --- lettering --------------------------------------------------------------

def name_pixels(name):
    return figlet_pixels(name, "banner")


def spaced_pixels(text, gap):
    """The letters set one by one, gap pixels apart."""
    rows = None
    for ch in text:
        px = figlet_pixels(ch, "banner")
        if rows is None:
            rows = [list(r) for r in px]
        else:
            for r, letter_row in zip(rows, px):
                r.extend([False] * gap + letter_row)
    return rows


def bold(pixels):
    """Thickens every vertical stroke by one pixel to the right."""
    return [[p or (x > 0 and row[x - 1]) for x, p in enumerate(row + [False])]
            for row in pixels]


def masthead(c, x0, y0, colours, shadow_fg=DARK_GREY):
    """TESSEL in solid blocks, seven rows, with a shaded drop shadow."""
    px = bold(spaced_pixels("TESSEL", 2))
    return full_block(c, px, x0, y0, lambda r: colours[r % len(colours)],
                      shadow=("▒", shadow_fg))


# --- the title logo and the closing logo -------------------------------------

def lattice(c, y0, y1):
    """A quiet wallpaper of the cover's diamonds: their rims alone, in dark
    blue shade on black."""
    for y in range(y0, y1):
        for x in range(c.width):
            u = (x + 2 * y) / 12.0
            v = (x - 2 * y) / 12.0
            rim = min(u - math.floor(u), math.ceil(u) - u,
                      v - math.floor(v), math.ceil(v) - v)
            if rim < 0.05:
                c.put(x, y, "▒", BLUE)
            elif rim < 0.12:
                c.put(x, y, "░", BLUE)


def intro_logo():
    """The title page: the whole screen, so that nothing of what the screen
    held before shows around it."""
    w, h = 80, 25
    c = Canvas(w, h)
    c.fill(0, 0, w, 1, " ", WHITE, BLUE)
    c.text(1, 0, "THE TEXT-MODE MAGAZINE", WHITE, BLUE)
    c.right(w - 1, 0, ISSUE.upper() + " · WINTER EDITION", YELLOW, BLUE)
    lattice(c, 1, h - 1)
    x0, y0, bw, bh = 8, 4, 64, 15
    c.box(x0, y0, x0 + bw, y0 + bh, LIGHT_BLUE, BLACK, double=True)
    shade_bar(c, y0 + 1, x0 + 2, x0 + bw - 2, BLUE)
    masthead(c, x0 + 3, y0 + 3, [WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, CYAN,
                                 CYAN, BLUE])
    c.centre(y0 + 11, "a magazine in eighty columns and twenty-five rows",
             LIGHT_GREY, BLACK, x0, x0 + bw)
    c.centre(y0 + 12, "· " + ISSUE + " ·", YELLOW, BLACK, x0, x0 + bw)
    shade_bar(c, y0 + 13, x0 + 2, x0 + bw - 2, BLUE)
    hint = "  any key opens the menu card  "
    c.centre(21, hint, DARK_GREY)
    c.fill(0, h - 1, w, h, " ", WHITE, BLUE)
    c.centre(h - 1, "eighty columns · twenty-five rows · sixteen colours",
             WHITE, BLUE)
    return c


def closing_logo():
    w, h = 50, 10
    c = Canvas(w, h, (0x20, attr(LIGHT_GREY)))
    px = figlet_pixels("Tessel", "banner")
    lw = len(px[0])
    half_block(c, px, (w - lw) // 2, 1,
               lambda r: [WHITE, LIGHT_CYAN, CYAN, BLUE][r])
    c.hline(4, w - 4, 6, "─", DARK_GREY)
    c.centre(7, ISSUE + " · winter edition", LIGHT_GREY)
    c.centre(8, "see you at the next issue", DARK_GREY)
    return c


# --- the cover ---------------------------------------------------------------

TILE_COLOURS = [(BLUE, LIGHT_BLUE), (CYAN, LIGHT_CYAN), (MAGENTA,
                LIGHT_MAGENTA), (RED, LIGHT_RED), (BROWN, YELLOW),
                (GREEN, LIGHT_GREEN)]


def tessellate(c, y0, y1, x0=0, x1=None, phase=0):
    """A field of diamond tiles, each shaded from its rim to its heart."""
    x1 = c.width if x1 is None else x1
    for y in range(y0, y1):
        for x in range(x0, x1):
            # Diamonds 12 cells wide and 6 rows high (cells are tall).
            u = (x + 2 * y) / 12.0
            v = (x - 2 * y) / 12.0
            iu, iv = math.floor(u), math.floor(v)
            fu, fv = u - iu, v - iv
            rim = min(fu, 1 - fu, fv, 1 - fv)
            k = (iu * 2 + iv * 3 + phase) % len(TILE_COLOURS)
            dark, light = TILE_COLOURS[k]
            # Fade the field towards the bottom edge.
            depth = (y - y0) / max(1, y1 - y0 - 1)
            if rim < 0.06:
                c.put(x, y, " ", LIGHT_GREY)
            elif rim < 0.14:
                c.put(x, y, "░", dark)
            elif rim < 0.24:
                c.put(x, y, "▒", dark if depth > 0.6 else light, BLACK)
            elif depth > 0.75:
                c.put(x, y, "▓", dark)
            else:
                c.put(x, y, "▓", light, dark)


def cover():
    w, h = 80, 34
    c = Canvas(w, h)
    c.fill(0, 0, w, 1, " ", WHITE, BLUE)
    c.text(1, 0, ISSUE.upper(), YELLOW, BLUE)
    c.right(w - 1, 0, "EIGHTY COLUMNS · TWENTY-FIVE ROWS · SIXTEEN COLOURS",
            WHITE, BLUE)
    masthead(c, 11, 2, [WHITE, WHITE, YELLOW, YELLOW, LIGHT_RED, RED, RED])
    c.text(71, 4, "the", LIGHT_GREY)
    c.text(71, 5, "text-mode", LIGHT_GREY)
    c.text(71, 6, "magazine", LIGHT_GREY)
    c.text(2, 4, "Winter", LIGHT_GREY)
    c.text(2, 5, "edition", LIGHT_GREY)
    tessellate(c, 11, 29)
    # The cover lines, on a panel over the tiles.
    lines = [
        ("HOW TO READ US", "every key, every screen"),
        ("RUNS, BINS, HASHES", "the formats laid bare"),
        ("ONE COMMAND", "an issue from Markdown"),
        ("THE PUZZLE PAGE", "count the cells"),
        ("GALLERY", "pictures made here"),
    ]
    c.box(5, 13, 43, 15 + 2 * len(lines) + 1, LIGHT_GREY, BLACK)
    c.text(7, 13, " INSIDE ", YELLOW)
    for i, (head, sub) in enumerate(lines):
        c.text(8, 15 + 2 * i, "■ " + head, WHITE)
        c.text(10, 16 + 2 * i, sub, LIGHT_CYAN)
    c.box(52, 20, 76, 25, WHITE, RED, double=True)
    c.centre(21, "ALL SEVEN COURSES", YELLOW, RED, 52, 76)
    c.centre(22, "ON ONE MENU CARD", WHITE, RED, 52, 76)
    c.centre(23, "see page 1", LIGHT_GREY, RED, 52, 76)
    shade_bar(c, 30, 0, w, BLUE, mirror=False)
    c.centre(31, "drawn in text mode by Ochre for the Tessel kitchen",
             DARK_GREY)
    c.fill(0, h - 1, w, h, " ", WHITE, BLUE)
    c.centre(h - 1, "tessel · a magazine you read with the keyboard", WHITE,
             BLUE)
    return c


# --- the goodbye picture -----------------------------------------------------

def goodbye():
    w, h = 80, 32
    c = Canvas(w, h)
    # The wall: pale tiles with grout lines.
    for y in range(0, 19):
        for x in range(w):
            grout = (y % 3 == 2) or (x % 8 == (0 if (y // 3) % 2 else 4))
            c.put(x, y, "░" if grout else " ", LIGHT_GREY if grout else CYAN,
                  CYAN)
    # A window with the night outside.
    c.box(54, 2, 74, 13, WHITE, BLUE, double=True)
    c.hline(55, 73, 7, "═", WHITE, BLUE)
    for y in range(3, 12):
        c.put(64, y, "║", WHITE, BLUE)
    c.put(64, 7, "╬", WHITE, BLUE)
    for (x, y) in [(57, 3), (61, 5), (68, 4), (71, 9), (58, 10), (66, 11),
                   (70, 3), (56, 9)]:
        c.put(x, y, "·", YELLOW, BLUE)
    # A crescent moon over the window's lower left pane.
    c.put(59, 9, "▐", YELLOW, BLUE)
    c.put(60, 9, "▀", YELLOW, BLUE)
    c.put(59, 10, "▐", YELLOW, BLUE)
    c.put(60, 10, "▄", YELLOW, BLUE)
    # The tap: a pipe up from the counter, a spout, and a slow drip.
    c.fill(9, 11, 11, 19, "█", LIGHT_GREY, CYAN)
    c.fill(9, 10, 19, 11, "▄", LIGHT_GREY, CYAN)
    c.fill(17, 11, 19, 12, "▀", LIGHT_GREY, CYAN)
    c.put(8, 14, "▐", WHITE, CYAN)
    c.put(11, 14, "▌", WHITE, CYAN)
    for y in (13, 15, 17):
        c.put(18, y, "∙", WHITE, CYAN)
    # The stack of dirty plates beside the sink, one plate to a row.
    for i in range(9):
        y = 18 - i
        half = 8 - (i % 3 == 1)
        cx = 44 + (i % 2)
        c.put(cx - half, y, "▐", LIGHT_GREY, CYAN)
        c.fill(cx - half + 1, y, cx + half, y + 1, "▀", WHITE, LIGHT_GREY)
        c.put(cx + half, y, "▌", LIGHT_GREY, CYAN)
    for (x, y, ch, fg) in [(40, 10, "°", BROWN), (47, 12, "∙", RED),
                           (42, 14, "°", BROWN), (46, 16, "∙", GREEN),
                           (43, 17, "°", RED)]:
        c.put(x, y, ch, fg, LIGHT_GREY)
    # A sponge, waiting.
    c.fill(58, 17, 64, 18, "▄", YELLOW, CYAN)
    c.fill(58, 18, 64, 19, "█", GREEN, CYAN)
    # Foam over the basin, the counter, and the water in the basin.
    for (x, y, ch) in [(15, 17, "o"), (21, 18, "O"), (25, 16, "°"),
                       (29, 17, "o"), (33, 18, "O"), (27, 14, "°"),
                       (23, 13, "o"), (31, 15, "°"), (19, 15, "°")]:
        c.put(x, y, ch, WHITE, CYAN)
    c.fill(0, 19, w, 20, "▄", LIGHT_GREY, CYAN)
    for x in range(14, 36):
        c.put(x, 19, "▄" if x % 3 else "█", WHITE, CYAN)
    c.fill(0, 20, w, 22, " ", BLACK, LIGHT_GREY)
    c.fill(13, 20, 37, 21, "▄", BLUE, LIGHT_GREY)
    c.fill(13, 21, 37, 22, "░", LIGHT_BLUE, BLUE)
    c.fill(0, 22, w, 23, "▀", LIGHT_GREY)
    # The message.
    c.centre(25, "The last page is turned and the kitchen is closing.",
             LIGHT_GREY)
    c.centre(27, "THANK YOU FOR READING.", YELLOW)
    c.centre(28, "NOW GO AND WASH THE DISHES.", WHITE)
    c.centre(30, "─ Pewter, for the Tessel kitchen ─", DARK_GREY)
    return c


# --- the menu background and its overlays -------------------------------------

def menu_background():
    w, h = 80, MENU_HEIGHT
    c = Canvas(w, h)
    shade_bar(c, 0, 0, w, BLUE)
    px = figlet_pixels("Tessel", "banner")
    half_block(c, px, 3, 2, lambda r: [WHITE, LIGHT_CYAN, CYAN, BLUE][r])
    c.right(77, 2, "THE MENU CARD", YELLOW)
    c.right(77, 3, ISSUE, LIGHT_GREY)
    c.right(77, 5, "seven courses, served in", DARK_GREY)
    c.right(77, 6, "eighty columns", DARK_GREY)
    c.hline(2, 78, 8, "═", BLUE)
    for i, sec in enumerate(SECTIONS):
        top = BAND_TOP + BAND_STEP * i
        label = "┤ %d · %s ├" % (i + 1, sec.course)
        c.hline(2, 78, top, "─", sec.dark)
        c.text(6, top, label, sec.light)
        px = name_pixels(sec.name)
        half_block(c, px, 8, top + OVERLAY_ROW, lambda r: DARK_GREY)
        for k, line in enumerate(sec.blurb):
            c.text(8, top + 7 + k, line, LIGHT_GREY)
        if i + 1 < len(SECTIONS):
            c.centre(top + 12, "·  ·  ·", DARK_GREY)
    bottom = BAND_TOP + BAND_STEP * (len(SECTIONS) - 1) + 10
    c.hline(2, 78, bottom, "═", BLUE)
    c.centre(bottom + 2, "made from Markdown and text-mode art with tbm, "
             "tyset, tycfg and tyar", DARK_GREY)
    shade_bar(c, h - 1, 0, w, BLUE)
    return c


# The menu's keys, on a bar at the foot of the screen: yellow for what you
# press.
MENU_KEYS = [("↑ ↓", "choose a course"), ("Enter", "or"), ("→", "open it"),
             ("Esc", "or"), ("q", "leave")]


def key_line(c, y, keys, words_fg, bg):
    """The keys and what they do, centred on row y: the keys in yellow, the
    words in words_fg; a key whose words are "or" runs on into the next."""
    parts = []
    for n, (key, words) in enumerate(keys):
        if n:
            parts.append((" " if keys[n - 1][1] == "or" else "   ", words_fg))
        parts += [(key, YELLOW), (" " + words, words_fg)]
    x = (c.width - sum(len(t) for t, _ in parts)) // 2
    c.fill(0, y, c.width, y + 1, " ", words_fg, bg)
    for t, fg in parts:
        c.text(x, y, t, fg, bg)
        x += len(t)


def menu_overlay(i):
    """Section i's highlight, drawn two rows into its band, and below it the
    key bar, placed on the screen's last row when the card has scrolled to
    the section: the keys show at every selection, and only once."""
    sec = SECTIONS[i]
    hi, light = sec.hi, sec.light
    px = name_pixels(sec.name)
    top = BAND_TOP + BAND_STEP * i + OVERLAY_ROW
    bar = menu_scroll(i) + SCREEN_ROWS - 1 - top
    if bar < (len(px) + 1) // 2:
        fail("section %d: the key bar falls on its highlight" % (i + 1))
    c = Canvas(80, bar + 1, TRANSPARENT)
    half_block(c, px, 8, 0, lambda r: [WHITE, hi, light, light][r % 4])
    c.put(3, 1, "►", hi)
    c.put(3, 2, "►", light)
    key_line(c, bar, MENU_KEYS, WHITE, BLUE)
    return c


# --- the quit question -------------------------------------------------------

def quit_question():
    w, h = 46, 9
    c = Canvas(w, h)
    c.box(0, 0, w, h, WHITE, RED, double=True)
    c.centre(0, "╡ the bill ╞", YELLOW, RED)
    c.centre(2, "Leaving the table already?", WHITE, RED)
    c.text(7, 4, "Y", YELLOW, RED)
    c.text(8, 4, " or ", LIGHT_GREY, RED)
    c.text(12, 4, "Enter", YELLOW, RED)
    c.text(19, 4, "pay and leave", WHITE, RED)
    c.text(7, 5, "N", YELLOW, RED)
    c.text(8, 5, " or ", LIGHT_GREY, RED)
    c.text(12, 5, "Esc", YELLOW, RED)
    c.text(19, 5, "stay for another course", WHITE, RED)
    return c


# --- each section's list pictures --------------------------------------------

def section_header(i):
    sec = SECTIONS[i]
    dark, light, hi = sec.dark, sec.light, sec.hi
    w = 80
    c = Canvas(w, 8)
    c.fill(0, 0, w, 1, " ", WHITE, dark)
    c.text(1, 0, "TESSEL · " + ISSUE, WHITE, dark)
    c.right(w - 1, 0, "course %d of 7 · %s" % (i + 1, sec.course), WHITE,
            dark)
    # A blank row under the bar; the tagline beside the lettering, or below
    # it when the name leaves less than three columns.
    px = name_pixels(sec.name)
    half_block(c, px, 3, 2, lambda r: [WHITE, hi, light, dark][r])
    beside = 3 + len(px[0]) + 3 <= 77 - len(sec.tagline)
    c.right(77, 3 if beside else 6, sec.tagline, light)
    c.hline(0, w, 7, "─", dark)
    c.text(3, 7, " article ", LIGHT_GREY)
    c.right(77, 7, " by ", LIGHT_GREY)
    return c


LIST_KEYS = [("↑ ↓", "choose"), ("PgUp PgDn", "page"), ("Enter", "read"),
             ("Esc", "back to the menu card")]


def section_footer(i):
    dark = SECTIONS[i].dark
    w = 80
    c = Canvas(w, 3)
    c.hline(0, w, 0, "─", dark)
    key_line(c, 1, LIST_KEYS, LIGHT_GREY, BLACK)
    shade_bar(c, 2, 0, w, dark)
    return c


def section_band(i, selected):
    sec = SECTIONS[i]
    dark, light, hi = sec.dark, sec.light, sec.hi
    w = 80
    c = Canvas(w, 2)
    if selected:
        c.fill(2, 0, 78, 1, "·", light, dark)
        c.put(2, 0, "►", hi, dark)
        c.fill(2, 1, 78, 2, "▀", dark)
    else:
        c.fill(3, 0, 77, 1, "·", DARK_GREY)
    return c


# --- gallery studies ---------------------------------------------------------

def charset_chart():
    w, h = 80, 24
    c = Canvas(w, h)
    c.centre(0, "THE 256 CHARACTERS OF CODE PAGE 437", YELLOW)
    c.centre(1, "row: high hex digit · column: low hex digit", DARK_GREY)
    x0, y0 = 8, 4
    for col in range(16):
        c.put(x0 + 4 * col + 1, y0 - 1, "%X" % col, LIGHT_CYAN)
    for row in range(16):
        c.text(x0 - 4, y0 + row, "%X_" % row, LIGHT_CYAN)
        for col in range(16):
            code = row * 16 + col
            fg = [LIGHT_GREY, WHITE, YELLOW, LIGHT_GREEN][(row + col) % 2 +
                                                           (row >= 8) * 2]
            c.put(x0 + 4 * col + 1, y0 + row, code if code else 0x20, fg,
                  BLUE if (row + col) % 2 else BLACK)
            c.put(x0 + 4 * col, y0 + row, " ", fg,
                  BLUE if (row + col) % 2 else BLACK)
            c.put(x0 + 4 * col + 2, y0 + row, " ", fg,
                  BLUE if (row + col) % 2 else BLACK)
    c.centre(h - 2, "0x00 and 0xFF draw as blanks; 0x20 is the space",
             DARK_GREY)
    return c


def palette_chart():
    w, h = 80, 26
    c = Canvas(w, h)
    c.centre(0, "SIXTEEN INKS ON EIGHT PAPERS", YELLOW)
    c.centre(1, "attribute = ink + 16 · paper", DARK_GREY)
    names = ["black", "blue", "green", "cyan", "red", "magenta", "brown",
             "light grey"]
    x0, y0 = 12, 4
    for fg in range(16):
        c.text(x0 + 4 * fg, y0 - 1, "%2d" % fg, LIGHT_GREY)
    for bg in range(8):
        c.right(x0 - 1, y0 + 2 * bg, names[bg], LIGHT_GREY)
        for fg in range(16):
            c.text(x0 + 4 * fg - 1, y0 + 2 * bg, " ▓█ ", fg, bg)
            c.text(x0 + 4 * fg - 1, y0 + 2 * bg + 1,
                   " %02X " % (fg | bg << 4), fg, bg)
    y = y0 + 17
    c.text(4, y, "shades:", LIGHT_GREY)
    for k, ch in enumerate(" ░▒▓█"):
        c.fill(14 + 6 * k, y, 20 + 6 * k, y + 2, ch, LIGHT_CYAN, BLUE)
    c.text(46, y, "half blocks:", LIGHT_GREY)
    for k, ch in enumerate("▀▄▌▐"):
        c.fill(60 + 4 * k, y, 63 + 4 * k, y + 2, ch, YELLOW, RED)
    c.centre(h - 1, "a background above 7 would blink; this magazine "
             "never asks for it", DARK_GREY)
    return c


def tiles_study():
    w, h = 80, 40
    c = Canvas(w, h)
    tessellate(c, 0, h, phase=3)
    c.box(20, 16, 60, 23, WHITE, BLACK, double=True)
    c.centre(18, "TESSELLATION", YELLOW, BLACK, 20, 60)
    c.centre(20, "diamonds of shade characters,", LIGHT_GREY, BLACK, 20, 60)
    c.centre(21, "one formula per cell", LIGHT_GREY, BLACK, 20, 60)
    return c


# The gallery's pictures and their credits, kept in their SAUCE records; the
# gallery's list shows the same title and artist, which its section.toml
# must give (checked below).
GROUP = "Tessel"
GALLERY = [
    ("6gallery/viewer/KORVA-TESSEL", cover,
     Credits("Tessel, the cover", "Ochre", GROUP)),
    ("6gallery/viewer/MORDALE-WASH_THE_DISHES", goodbye,
     Credits("Wash the dishes", "Pewter", GROUP)),
    ("6gallery/viewer/charset", charset_chart,
     Credits("Code page 437", "the kitchen", GROUP)),
    ("6gallery/viewer/palette", palette_chart,
     Credits("Sixteen inks on eight papers", "the kitchen", GROUP)),
    ("6gallery/viewer/tiles", tiles_study,
     Credits("Tessellation", "Ochre", GROUP)),
]


def check_gallery_credits():
    """Fails unless the gallery's list gives each picture the title and the
    artist of its SAUCE record."""
    path = os.path.join(MAGAZINE, "6gallery", "section.toml")
    listed = {a.get("picture"): a for a in
              read_toml(path).get("articles", [])}
    for name, _, credits in GALLERY:
        article = listed.get(name + ".tbm")
        if article is None:
            fail("%s: no article shows %s.tbm" % (path, name))
        for key, want in (("title", credits.title),
                          ("byline", credits.author)):
            if article.get(key) != want:
                fail("%s: %s of %s.tbm is \"%s\", but its picture's SAUCE "
                     "says \"%s\"" % (path, key, name, article.get(key),
                                        want))


def main():
    if len(sys.argv) != 2:
        print("usage: make_art.py OUT_DIR", file=sys.stderr)
        return 2
    out = sys.argv[1]
    check_menu_constants()
    check_gallery_credits()
    write(out, "assets/intro.xb", intro_logo())
    write(out, "assets/postlogo.xb", closing_logo())
    for name, draw, credits in GALLERY:
        write(out, name + ".xb", draw(), credits)
    write(out, "assets/menu-bg.xb", menu_background())
    for i in range(len(SECTIONS)):
        write(out, "assets/menu-se%d.xb" % i, menu_overlay(i))
        folder = SECTIONS[i].folder
        write(out, folder + "/list/header.xb", section_header(i))
        write(out, folder + "/list/footer.xb", section_footer(i))
        write(out, folder + "/list/band.xb", section_band(i, False))
        write(out, folder + "/list/selected.xb", section_band(i, True))
    write(out, "assets/quit.xb", quit_question())
    with open(os.path.join(out, "transparent.txt"), "w") as f:
        f.write("".join(n + "\n" for n in _with_transparency))
    # The soundtrack, which issue.toml names as music.mod.
    with open(os.path.join(out, "music.mod"), "wb") as f:
        f.write(make_music.module())
    return 0


if __name__ == "__main__":
    sys.exit(main())
