#!/usr/bin/env python3
"""Writes the reader's glyph table into src/ibm_font.cpp.

Reads a code page 437 face of 256 glyphs, 8 pixels wide and 14 rows high,
14 bytes per glyph (bit 7 the leftmost pixel), and stores it in the
16-byte-per-glyph layout the renderer uses: rows 14 and 15 stay blank.
The table replaces the lines between the two GENERATED markers.

    font/make_ibm_font.py ../shared/fonts/vga-8x14.bin
"""
import pathlib
import sys

BEGIN = "// BEGIN GENERATED GLYPHS (font/make_ibm_font.py)"
END = "// END GENERATED GLYPHS"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_ibm_font.py FONT_8X14.bin")
    face = pathlib.Path(sys.argv[1]).read_bytes()
    if len(face) != 256 * 14:
        sys.exit(f"{sys.argv[1]}: expected 3584 bytes, found {len(face)}")

    lines = []
    for c in range(256):
        rows = face[c * 14:(c + 1) * 14] + bytes(2)
        text = ", ".join(f"0x{b:02X}" for b in rows)
        lines.append(f"    /* 0x{c:02X} */ {text},")

    target = pathlib.Path(__file__).resolve().parent.parent / "src" / "ibm_font.cpp"
    source = target.read_text()
    head, sep, rest = source.partition(BEGIN + "\n")
    _, sep2, tail = rest.partition(END)
    if not sep or not sep2:
        sys.exit(f"{target}: generated-glyph markers not found")
    target.write_text(head + BEGIN + "\n" + "\n".join(lines) + "\n" + END + tail)


if __name__ == "__main__":
    main()
