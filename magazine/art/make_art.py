#!/usr/bin/env python3
"""Draws every generated picture of the issue as an XBin file.

    make_art.py OUT_DIR
    make_art.py --figures

writes OUT_DIR/<archive name with .xb for .tbm>, for instance
OUT_DIR/assets/menu-bg.xb, and OUT_DIR/transparent.txt, the pictures that
hold transparent cells; tyissue turns each into the TBM of the same name.
--figures draws the pictures the articles show into the section folders
beside them, where they are kept; the first form stops when one of those
is not what it would draw. The same run always writes the same bytes: nothing here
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
import pieces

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
                     "screen,", "at home or on a phone, who cooks here, "
                     "and the letters page.")),
    "1thought": Extra("starter", "food for thought", WHITE,
                      ("Essays on text mode and its craft: shading, half "
                       "blocks,", "lettering, sixteen colours and eighty "
                       "columns.")),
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
                     ("The toolchain's quick reference, served short: a "
                      "page each", "for tyissue, tbm, tyset, tycfg, tyar, "
                      "typreview and the scripts.")),
    "6gallery": Extra("on the walls", "the pictures", WHITE,
                      ("Six pieces drawn by hand, one in each style of "
                       "the scene,", "the cover, the goodbye and three "
                       "studies.")),
}

Section = collections.namedtuple("Section", [
    "folder",   # the menu's fixed folder
    "name",     # as lettered on the card and the list's header
    "dark",     # the paper of its selected band (its selected title's)
    "light",    # the ink of its bylines
    "title_x",  # the column of its list's titles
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
        title_x = need(need(section, "placement", path), "title", path)[0]
        sections.append(Section(folder, name, dark, light, title_x,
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
# Rows below a band's top: the keys' row, the one that is on the screen
# with that section selected and with no other (the screen shows rows
# top - 9 to top + 15 of a band centred on it), and the blurb's.
KEYS_ROW = BAND_HEIGHT
BLURB_ROW = BAND_HEIGHT + 2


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


def masthead(c, x0, x1, y0, colours, shadow_fg=DARK_GREY):
    """TESSEL in solid blocks, seven rows, with a shaded drop shadow,
    centred between columns x0 and x1 (its shadow left out of the count)."""
    px = bold(spaced_pixels("TESSEL", 2))
    return full_block(c, px, x0 + (x1 - x0 - len(px[0])) // 2, y0,
                      lambda r: colours[r % len(colours)],
                      shadow=("▒", shadow_fg))


# --- the title logo and the closing logo -------------------------------------

def intro_logo():
    """The title logo: a framed panel, which the reader centres and fades in
    over the screen as it was when the reader started, so that screen stays
    in view around it."""
    w, h = 64, 15
    c = Canvas(w, h)
    c.box(0, 0, w, h, LIGHT_BLUE, BLACK, double=True)
    shade_bar(c, 1, 2, w - 2, BLUE)
    masthead(c, 0, w, 3, [WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, CYAN, CYAN,
                          BLUE])
    c.centre(11, "a magazine in eighty columns and twenty-five rows",
             LIGHT_GREY)
    c.centre(12, "· " + ISSUE + " · winter edition ·", YELLOW)
    shade_bar(c, 13, 2, w - 2, BLUE)
    c.centre(h - 1, "╡ any key opens the menu card ╞", DARK_GREY)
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
            # Fade the field towards the bottom edge a whole tile at a time,
            # by the row of the tile's heart, so that no row of the field
            # turns from bright to dark all at once.
            depth = (3 * (iu - iv) - y0) / max(1, y1 - y0 - 1)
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
    masthead(c, 0, w, 2, [WHITE, WHITE, YELLOW, YELLOW, LIGHT_RED, RED, RED])
    c.right(w - 2, 4, "the", LIGHT_GREY)
    c.right(w - 2, 5, "text-mode", LIGHT_GREY)
    c.right(w - 2, 6, "magazine", LIGHT_GREY)
    c.text(2, 4, "Winter", LIGHT_GREY)
    c.text(2, 5, "edition", LIGHT_GREY)
    tessellate(c, 11, 29)
    # The cover lines, on a panel over the tiles.
    lines = [
        ("HOW TO READ US", "every key, every screen"),
        ("RUNS, BINS, HASHES", "the formats laid bare"),
        ("FOUR SHADES", "essays on the craft"),
        ("THE PUZZLE PAGE", "count the cells"),
        ("THE GALLERY", "six pieces drawn by hand"),
    ]
    c.box(5, 13, 43, 15 + 2 * len(lines) + 1, LIGHT_GREY, BLACK)
    c.text(7, 13, " INSIDE ", YELLOW)
    for i, (head, sub) in enumerate(lines):
        c.text(8, 15 + 2 * i, "■ " + head, WHITE)
        c.text(10, 16 + 2 * i, sub, LIGHT_CYAN)
    c.box(52, 20, 76, 25, WHITE, RED, double=True)
    c.centre(21, "ALL SEVEN COURSES", YELLOW, RED, 52, 76)
    c.centre(22, "ON ONE MENU CARD", WHITE, RED, 52, 76)
    c.centre(23, "any key opens it", LIGHT_GREY, RED, 52, 76)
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
        # The keys, on the one row under the band that is on the screen
        # with its section selected and with no other: they stay put while
        # the highlights wipe, and show before the first one has.
        key_line(c, top + KEYS_ROW, MENU_KEYS, DARK_GREY, BLACK)
        for k, line in enumerate(sec.blurb):
            c.text(8, top + BLURB_ROW + k, line, DARK_GREY)
        if i + 1 < len(SECTIONS):
            c.centre(top + 12, "·  ·  ·", DARK_GREY)
    bottom = BAND_TOP + BAND_STEP * (len(SECTIONS) - 1) + 10
    c.hline(2, 78, bottom, "═", BLUE)
    c.centre(bottom + 2, "built by tyissue with tbm, tyset, tycfg, tyar and "
             "typreview", DARK_GREY)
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
    """Section i's highlight, drawn two rows into its band: its name lit,
    and its blurb, dim on the card, brought up to light grey."""
    sec = SECTIONS[i]
    hi, light = sec.hi, sec.light
    px = name_pixels(sec.name)
    c = Canvas(80, BLURB_ROW - OVERLAY_ROW + len(sec.blurb), TRANSPARENT)
    half_block(c, px, 8, 0, lambda r: [WHITE, hi, light, light][r % 4])
    c.put(3, 1, "►", hi)
    c.put(3, 2, "►", light)
    for k, line in enumerate(sec.blurb):
        c.text(8, BLURB_ROW - OVERLAY_ROW + k, line, LIGHT_GREY)
    return c


# --- the quit question -------------------------------------------------------

def quit_question():
    w, h = 46, 8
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
    # A blank row under the bar; the tagline beside the lettering, or in
    # the middle of the rule when the name leaves less than three columns.
    px = name_pixels(sec.name)
    half_block(c, px, 3, 2, lambda r: [WHITE, hi, light, dark][r])
    beside = 3 + len(px[0]) + 3 <= 77 - len(sec.tagline)
    c.hline(0, w, 7, "─", dark)
    if beside:
        c.right(77, 3, sec.tagline, light)
    else:
        c.centre(7, " " + sec.tagline + " ", light)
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
    # The leader, from the title's column to the byline's end, only on the
    # selected band: the rows a short list leaves below its last article
    # show the plain band, and must not read as entries gone missing.
    c = Canvas(w, 2)
    if selected:
        c.fill(2, 0, 78, 1, " ", light, dark)
        c.fill(sec.title_x, 0, 77, 1, "·", light, dark)
        c.put(2, 0, "►", hi, dark)
        c.fill(2, 1, 78, 2, "▀", dark)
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
    w, h = 80, 25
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
    c.centre(h - 1, "papers 8 to 15 blink or, in iCE colours, shine; the "
             "reader shows them dark", DARK_GREY)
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
    # Drawn by hand for the issue, one to each style (art/pieces.py).
    ("6gallery/viewer/UMBER-CELLS", pieces.shaded_logo,
     Credits("Cells, in four shades", "Umber", GROUP)),
    ("6gallery/viewer/SORREL-LAKE", pieces.landscape,
     Credits("The lake at midnight", "Sorrel", GROUP)),
    ("6gallery/viewer/NUTMEG-COOK", pieces.character,
     Credits("The night cook", "Nutmeg", GROUP)),
    ("6gallery/viewer/QUILL-TEAPOT", pieces.plain_ascii,
     Credits("Tea for two", "Quill", GROUP)),
    ("6gallery/viewer/SAFFRON-MUSHROOM", pieces.half_blocks,
     Credits("Toadstool", "Saffron", GROUP)),
    ("6gallery/viewer/COBALT-OPEN", pieces.ice_colours,
     Credits("Open all night", "Cobalt", GROUP)),
]


# --- the articles' figures ---------------------------------------------------
#
# The pictures the articles show (![caption](file.xb)) lie beside their
# articles, where the typesetter finds them, so they are kept in the
# sources: `make_art.py --figures` draws them there, and every run checks
# that the files are still what it draws.

INK_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown",
             "light grey", "dark grey", "light blue", "light green",
             "light cyan", "light red", "light magenta", "yellow", "white"]


def ink_swatches():
    """The sixteen inks as solid blocks beside their names, dark above
    bright."""
    c = Canvas(76, 7)
    for ink in range(16):
        x, y = 19 * (ink % 4), 2 * (ink // 4)
        c.fill(x, y, x + 4, y + 1, "█", ink)
        c.text(x + 5, y, INK_NAMES[ink], LIGHT_GREY)
    c.put(0, 0, "[", DARK_GREY)  # black ink on black paper, marked
    c.put(3, 0, "]", DARK_GREY)
    return c


def shade_ramp():
    """The four shades on a paper, and the white paper faked."""
    c = Canvas(64, 6)
    for k, ch in enumerate("░▒▓█"):
        c.fill(2 + 8 * k, 0, 8 + 8 * k, 3, ch, LIGHT_BLUE, BLUE)
        c.centre(3, ch + " " + ["1/4", "1/2", "3/4", "all"][k], LIGHT_GREY,
                 BLACK, 2 + 8 * k, 8 + 8 * k)
    c.text(2, 5, "light blue ink on blue paper", DARK_GREY)
    c.fill(40, 0, 50, 3, "█", WHITE, BLUE)
    c.fill(52, 0, 62, 3, " ", WHITE, LIGHT_GREY)
    c.centre(3, "white █", LIGHT_GREY, BLACK, 40, 50)
    c.centre(3, "grey paper", LIGHT_GREY, BLACK, 52, 62)
    c.text(40, 5, "no white paper: a block", DARK_GREY)
    return c


def square_cells():
    """A block of 10 by 4 cells beside one of 4 by 4: on the 4:3 screen the
    first is square, the second a tall column."""
    c = Canvas(50, 6)
    c.fill(2, 0, 12, 4, "█", LIGHT_CYAN)
    c.fill(19, 0, 23, 4, "█", LIGHT_RED)
    c.centre(5, "10 by 4", LIGHT_GREY, BLACK, 2, 12)
    c.centre(5, "4 by 4", LIGHT_GREY, BLACK, 19, 23)
    for y, line in enumerate(["one cell in the", "1280 by 960 window:",
                              "16 pixels wide,", "38.4 pixels tall"]):
        c.text(29, y, line, DARK_GREY)
    return c


def column_ruler():
    """The eighty columns numbered, with the margins this issue keeps."""
    c = Canvas(80, 6)
    for x in range(80):
        c.put(x, 0, "┼" if x % 10 == 9 else "┬" if x % 5 == 4 else "─",
              DARK_GREY)
        if x % 10 == 9:
            c.right(x + 1, 1, str(x + 1), LIGHT_GREY)
    c.fill(3, 3, 77, 4, "▒", BLUE)
    c.fill(0, 3, 3, 4, "░", DARK_GREY)
    c.fill(77, 3, 80, 4, "░", DARK_GREY)
    c.centre(3, " 74 columns of text ", WHITE, BLUE)
    c.text(0, 5, "3 of margin", DARK_GREY)
    c.right(80, 5, "3 of margin", DARK_GREY)
    return c


def lettering_samples():
    """One word lettered three ways: a dot to a full block, two dots to a
    cell with half blocks, and the full blocks shaded."""
    px = figlet_pixels("Ink", "banner")
    w = len(px[0])
    c = Canvas(3 * w + 8, len(px) + 2)
    full_block(c, px, 0, 0, lambda r: YELLOW)
    half_block(c, px, w + 4, 2, lambda r: [WHITE, LIGHT_CYAN, CYAN,
                                           BLUE][r])
    full_block(c, px, 2 * w + 8, 0,
               lambda r: [WHITE, WHITE, LIGHT_GREY, LIGHT_GREY, DARK_GREY,
                          DARK_GREY, DARK_GREY][r],
               shadow=("░", DARK_GREY))
    c.text(0, len(px) + 1, "full blocks", DARK_GREY)
    c.text(w + 4, len(px) + 1, "half blocks", DARK_GREY)
    c.text(2 * w + 8, len(px) + 1, "with a shadow", DARK_GREY)
    return c


# What each article shows, beside it: (file relative to magazine/, what
# draws it, its SAUCE credits or None).
SAFFRON = Credits("Toadstool", "Saffron", GROUP)
UMBER = Credits("Cells, in four shades", "Umber", GROUP)
ARTICLE_FIGURES = [
    ("1thought/inks.xb", ink_swatches, None),
    ("1thought/shades.xb", shade_ramp, None),
    ("1thought/square.xb", square_cells, None),
    ("1thought/ruler.xb", column_ruler, None),
    ("1thought/lettering.xb", lettering_samples, None),
    ("1thought/cells.xb", pieces.shaded_logo, UMBER),
    ("1thought/toadstool.xb", pieces.half_blocks, SAFFRON),
    ("1thought/lake.xb", pieces.landscape,
     Credits("The lake at midnight", "Sorrel", GROUP)),
    ("3vegetar/toadstool.xb", pieces.half_blocks, SAFFRON),
]


def write_figures(magazine):
    for name, draw, credits in ARTICLE_FIGURES:
        with open(os.path.join(magazine, name), "wb") as f:
            f.write(draw().xbin(credits))


def check_figures():
    """Fails unless every article figure in the sources is what is drawn
    here, so that a change to the drawing cannot leave an article behind."""
    for name, draw, credits in ARTICLE_FIGURES:
        path = os.path.join(MAGAZINE, name)
        try:
            with open(path, "rb") as f:
                kept = f.read()
        except OSError as e:
            fail("%s: %s; make_art.py --figures draws it" % (path, e))
        if kept != draw().xbin(credits):
            fail("%s is not what make_art.py draws: run make_art.py "
                 "--figures" % path)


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
    if len(sys.argv) == 2 and sys.argv[1] == "--figures":
        write_figures(MAGAZINE)
        return 0
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print("usage: make_art.py OUT_DIR | --figures", file=sys.stderr)
        return 2
    out = sys.argv[1]
    check_menu_constants()
    check_gallery_credits()
    check_figures()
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
