// The screen of the renderer's test program: every character, every
// foreground on every background, some cells with the blink bit, and a
// bottom row that lists the key codes the program has read.
#pragma once

#include <cstdio>

#include "termviz.h"

namespace tessel_window {

const int pattern_key_row = 24;
const int pattern_max_keys = 15;
const unsigned pattern_animate_key = 0x0052;
// Shift+B publishes a burst of frames 1 ms apart, faster than any frame cap
// draws them: the n-th frame of all bursts (from 0) has the n-th letter,
// round the alphabet, in the bottom-right cell, so each burst ends on
// another letter.
const unsigned pattern_burst_key = 0x0042;
const int pattern_burst_frames = 25;
inline termel_t pattern_burst_cell(int frame) {
  return (termel_t)(0x0E00 | ('A' + frame % 26));
}

inline termel_t pattern_cell(int x, int y) {
  if (y == pattern_key_row)
    return 0x0720;
  int i = y * 80 + x;
  unsigned fg = (unsigned)(i * 7 + y) & 15;
  unsigned bg = (unsigned)(x + 3 * y) & 7;
  unsigned blink = i % 5 == 0;
  return (termel_t)((blink << 15) | (bg << 12) | (fg << 8) | (i & 0xFF));
}

inline void paint_pattern(termel_t* screen) {
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 80; x++)
      screen[y * 80 + x] = pattern_cell(x, y);
}

// Writes the n-th key code read as four hex digits in the bottom row.
inline void pattern_show_key(termel_t* screen, int n, unsigned key) {
  char digits[8];
  snprintf(digits, sizeof digits, "%04X", key & 0xFFFF);
  for (int d = 0; d < 4; d++)
    screen[pattern_key_row * 80 + 5 * n + d] = (termel_t)(0x0E00 | digits[d]);
}

} // namespace tessel_window
