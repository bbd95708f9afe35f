#!/usr/bin/env python3
"""Prints the first rows of a pattern of the bundled issue's soundtrack as a
tracker shows them (row, then note, instrument and effect per channel), the
excerpt its article quotes.

    pattern_rows.py MAKE_MUSIC_DIR PATTERN ROWS
"""

import sys

sys.path.insert(0, sys.argv[1])
import make_music  # noqa: E402

ROW = {p: i for i, p in enumerate(make_music.PERIODS)}


def cell_text(c):
    instrument = (c[0] & 0xF0) | (c[2] >> 4)
    period = ((c[0] & 0x0F) << 8) | c[1]
    effect, param = c[2] & 0x0F, c[3]
    note = "---"
    if period:
        n = ROW[period]
        note = make_music.NAMES[n % 12] + str(n // 12 + 1)
    number = "%02d" % instrument if instrument else ".."
    command = "%X%02X" % (effect, param) if effect or param else "..."
    return "%s %s %s" % (note, number, command)


def main():
    index, rows = int(sys.argv[2]), int(sys.argv[3])
    data = make_music.pattern(make_music.PATTERNS[index], index == 0)
    for r in range(rows):
        cells = [data[(r * 4 + ch) * 4:(r * 4 + ch) * 4 + 4] for ch in range(4)]
        print("%02d | " % r + " | ".join(cell_text(c) for c in cells))


main()
