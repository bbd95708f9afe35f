#!/usr/bin/env python3
"""Writes the issue's soundtrack, a four-channel tracker module.

    make_music.py OUT.mod

The instruments are synthesised here, a period at a time; the tune is the
data below: a chord chart, a bass line and a bell melody, bar by bar. The
module is a ProTracker "M.K." file that any player of the format reads,
ending in a SAUCE record (data type audio, file type MOD) with its title
and author, as the issue's pictures carry theirs. The same run always
writes the same bytes.
"""

import math
import os
import sys

from textmode import Credits, sauce

CREDITS = Credits("Slow Tide", "the editors", "Tessel")

# Speed 6 at 80 beats a minute: a row lasts 187.5 ms, a bar of 16 rows
# three seconds, a pattern of four bars twelve.
SPEED = 6
TEMPO = 80
ROWS = 64
BAR_ROWS = 16

# ProTracker's periods for octaves 1 to 3, finetune 0.
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#",
         "B-"]


def period(note):
    """The period of a note written as in a tracker: "A-2", "C#3"."""
    return PERIODS[NAMES.index(note[:2]) + 12 * (int(note[2]) - 1)]


# The instruments: (name, default volume, samples, looped). A sample's
# cycle is 32 bytes at a middle note, so all are in tune with each other;
# the bass's is 64, an octave lower for the same note.
def pad():
    """A soft chord voice: two slightly detuned partials and their
    octaves, whose beating makes it breathe. 64 and 65 cycles in the loop,
    so that it joins without a click."""
    n = 2048
    out = []
    for i in range(n):
        t = 2 * math.pi * i / n
        v = (math.sin(64 * t) + 0.7 * math.sin(65 * t) +
             0.22 * math.sin(128 * t) + 0.18 * math.sin(129 * t) +
             0.08 * math.sin(192 * t))
        out.append(v)
    return out


def bass():
    """A round bass: a triangle softened by its own sine."""
    n = 512
    out = []
    for i in range(n):
        phase = (i % 64) / 64
        tri = 4 * phase - 1 if phase < 0.5 else 3 - 4 * phase
        out.append(0.6 * tri + 0.5 * math.sin(2 * math.pi * phase))
    return out


def bell():
    """A bell: a sine and three overtones, the high inharmonic one dying
    first, over about a second at the melody's pitch."""
    n = 12000
    out = []
    for i in range(n):
        t = 2 * math.pi * i / 32
        fade = math.exp(-i / 3000)
        v = fade * (math.sin(t) + 0.35 * math.sin(2 * t) +
                    0.12 * math.sin(3 * t)) + \
            0.25 * math.exp(-i / 700) * math.sin(4.2 * t)
        # A few milliseconds of attack, so that it is struck, not clicked.
        out.append(v * min(1.0, i / 40))
    return out


INSTRUMENTS = [("pad", 40, pad(), True), ("bass", 44, bass(), True),
               ("bell", 36, bell(), False)]
PAD, BASS, BELL = 1, 2, 3

# The chords: for each, the bass note and the two notes the pads hold,
# voiced to move as little as possible from one chord to the next.
CHORDS = {
    "Am": ("A-1", "C-2", "E-2"),
    "F": ("F-1", "C-2", "F-2"),
    "C": ("C-1", "C-2", "E-2"),
    "G": ("G-1", "B-1", "D-2"),
    "Em": ("E-1", "B-1", "E-2"),
    "Dm": ("D-1", "D-2", "F-2"),
}

# The patterns, bar by bar: the chord, and the bell's notes as "ROW:NOTE"
# (rows of the bar, 0 to 15). Each bell note sounds again, softer, three
# rows later where the bar is free: an echo.
PATTERNS = [
    # 0: the pads alone, as the title comes up.
    [("Am", ""), ("F", ""), ("C", ""), ("G", "12:D-3")],
    # 1: the theme.
    [("Am", "0:E-3 6:A-3 10:G-3"), ("F", "0:C-3 8:A-2"),
     ("C", "0:E-3 4:G-3 8:C-3"), ("G", "0:D-3 10:B-2")],
    # 2: it rises.
    [("F", "0:A-3 6:G-3 10:E-3"), ("G", "0:D-3 8:G-3"),
     ("Am", "0:C-3 4:E-3 8:A-3 12:B-3"), ("Am", "0:A-3")],
    # 3: the turn.
    [("Dm", "0:F-3 8:D-3"), ("Am", "0:E-3 6:C-3"), ("F", "0:A-2 8:C-3"),
     ("G", "0:B-2 8:D-3 12:G-3")],
    # 4: the theme, sparser.
    [("F", "0:C-3"), ("C", "4:E-3 10:G-3"), ("G", "0:D-3"),
     ("Am", "0:E-3 8:A-2")],
    # 5: the breath before it starts again.
    [("Am", "0:A-2"), ("Em", "8:G-3"), ("F", "0:A-3"), ("G", "4:B-2")],
]
# The order: the intro once, then the rest in a loop from position 1.
ORDER = [0, 1, 2, 3, 1, 4, 5]
RESTART = 1


def cell(note=None, instrument=0, effect=0, param=0):
    p = period(note) if note else 0
    return bytes([(instrument & 0xF0) | (p >> 8), p & 0xFF,
                  ((instrument & 0x0F) << 4) | effect, param])


EMPTY = cell()


def pattern(bars, first):
    """One pattern's 64 rows of four channels: bass, two pads, bell."""
    rows = [[EMPTY] * 4 for _ in range(ROWS)]
    for b, (chord, melody) in enumerate(bars):
        at = b * BAR_ROWS
        root, low, high = CHORDS[chord]
        rows[at][0] = cell(root, BASS)
        # The pads swell in over six rows and ebb over the last four.
        for channel, note in ((1, low), (2, high)):
            rows[at][channel] = cell(note, PAD, 0xC, 12)
            for r in range(1, 7):
                rows[at + r][channel] = cell(effect=0xA, param=0x10)
            for r in range(12, 16):
                rows[at + r][channel] = cell(effect=0xA, param=0x01)
        notes = {}
        for item in melody.split():
            r, note = item.split(":")
            notes[int(r)] = note
        for r, note in notes.items():
            rows[at + r][3] = cell(note, BELL)
        for r, note in notes.items():
            echo = r + 3
            if echo < BAR_ROWS and all(e not in notes for e in
                                       range(echo - 2, echo + 1)):
                rows[at + echo][3] = cell(note, BELL, 0xC, 14)
    if first:
        # Speed and tempo, on cells that carry no effect of their own.
        rows[0][0] = rows[0][0][:2] + bytes([rows[0][0][2] | 0xF, SPEED])
        assert rows[0][3] == EMPTY
        rows[0][3] = cell(effect=0xF, param=TEMPO)
    return b"".join(b"".join(r) for r in rows)


def sample_bytes(values):
    """8-bit signed samples at 7/8 of full scale; the first two are zero,
    as ProTracker wants for a looped sample."""
    peak = max(abs(v) for v in values)
    data = bytearray(int(round(v / peak * 110)) & 0xFF for v in values)
    data[0:2] = b"\0\0"
    if len(data) % 2:
        data.append(0)
    return bytes(data)


def module():
    def text(s, size):
        return s.encode("ascii").ljust(size, b"\0")
    out = bytearray(text(CREDITS.title.lower(), 20))
    samples = []
    for i in range(31):
        if i < len(INSTRUMENTS):
            name, volume, values, looped = INSTRUMENTS[i]
            data = sample_bytes(values)
            words = len(data) // 2
            out += text(name, 22) + words.to_bytes(2, "big")
            out += bytes([0, volume])
            out += (0).to_bytes(2, "big")
            out += (words if looped else 1).to_bytes(2, "big")
            samples.append(data)
        else:
            out += bytes(22) + bytes([0, 0, 0, 0, 0, 0]) + (1).to_bytes(2,
                                                                  "big")
    out += bytes([len(ORDER), RESTART])
    out += bytes(ORDER).ljust(128, b"\0")
    out += b"M.K."
    for i, bars in enumerate(PATTERNS):
        out += pattern(bars, i == 0)
    for data in samples:
        out += data
    return bytes(out) + sauce(CREDITS, len(out), data_type=4, file_type=0)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_music.py OUT.mod")
    out = sys.argv[1]
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with open(out + ".part", "wb") as f:
        f.write(module())
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
