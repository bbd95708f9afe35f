// Text-mode primitives: cell coordinates, points, half-open rectangles, the
// 16-bit text-mode cell and its attribute byte, and the fade table.
//
// Cell layout (termel_t): character in bits 0-7, foreground in bits 8-11,
// background in bits 12-14, blink in bit 15. In memory the character byte
// comes first, as on the PC colour text screen.
#pragma once

#include <cstdint>

#include "base.h"

typedef int16_t coord_t;

// The PC colour text screen: 80 x 25 cells, row by row.
const coord_t text_screen_width = 80;
const coord_t text_screen_height = 25;
const int text_screen_cells = text_screen_width * text_screen_height;
typedef uint8_t color_t;
typedef uint8_t attribute_t;
typedef uint16_t termel_t;
typedef int16_t anim_time_t;

namespace aux_termviz {
// |c >> 1| <= 8191 for every coordinate, the shift keeping the sign. OR-ing
// the magnitudes is exact because 8191 is 2^13 - 1.
inline unsigned reasonable_bits(coord_t c) {
  int half = c >> 1;
  return (unsigned)(half < 0 ? -half : half);
}
} // namespace aux_termviz

struct point {
  coord_t x, y;

  point() {}
  point(coord_t n_x, coord_t n_y) : x(n_x), y(n_y) {}
  point(const point& p) = default;
  point(const volatile point& p) : x(p.x), y(p.y) {}
  point& operator=(const point& p) = default;
  point& operator=(const volatile point& p) {
    x = p.x;
    y = p.y;
    return *this;
  }

  point& operator+=(point p) {
    x = (coord_t)(x + p.x);
    y = (coord_t)(y + p.y);
    return *this;
  }
  bool operator==(const point& p) const { return x == p.x && y == p.y; }
  bool operator!=(const point& p) const { return !(*this == p); }
  bool reasonable() const {
    return (aux_termviz::reasonable_bits(x) |
            aux_termviz::reasonable_bits(y)) <= 8191;
  }
};

inline point operator+(point a, point b) { return a += b; }

// Half-open: covers x1 <= x < x2 and y1 <= y < y2. Never normalised; an
// intersection of disjoint rectangles stays inverted.
struct rect {
  coord_t x1, y1, x2, y2;

  rect() {}
  rect(coord_t n_x1, coord_t n_y1, coord_t n_x2, coord_t n_y2)
      : x1(n_x1), y1(n_y1), x2(n_x2), y2(n_y2) {}
  rect(const rect& r) = default;
  rect& operator=(const rect& r) = default;

  rect& assign(coord_t n_x1, coord_t n_y1, coord_t n_x2, coord_t n_y2) {
    x1 = n_x1;
    y1 = n_y1;
    x2 = n_x2;
    y2 = n_y2;
    return *this;
  }
  coord_t width() const { return (coord_t)(x2 - x1); }
  coord_t height() const { return (coord_t)(y2 - y1); }
  bool trivial() const { return !(x1 < x2 && y1 < y2); }
  bool reasonable() const {
    using aux_termviz::reasonable_bits;
    return (reasonable_bits(x1) | reasonable_bits(y1) | reasonable_bits(x2) |
            reasonable_bits(y2)) <= 8191;
  }
  bool contains(point p) const {
    return x1 <= p.x && p.x < x2 && y1 <= p.y && p.y < y2;
  }
  bool overlaps(const rect& r) const {
    return y1 < r.y2 && r.y1 < y2 && x1 < r.x2 && r.x1 < x2;
  }
  bool operator==(const rect& r) const {
    return x1 == r.x1 && y1 == r.y1 && x2 == r.x2 && y2 == r.y2;
  }
  bool operator!=(const rect& r) const { return !(*this == r); }
  rect& operator&=(const rect& r) {
    x1 = max(x1, r.x1);
    y1 = max(y1, r.y1);
    x2 = min(x2, r.x2);
    y2 = min(y2, r.y2);
    return *this;
  }
  rect& operator|=(const rect& r) {
    x1 = min(x1, r.x1);
    y1 = min(y1, r.y1);
    x2 = max(x2, r.x2);
    y2 = max(y2, r.y2);
    return *this;
  }
};

inline rect operator&(const rect& a, const rect& b) { return rect(a) &= b; }
inline rect operator|(const rect& a, const rect& b) { return rect(a) |= b; }
inline rect operator+(const rect& r, point p) {
  return rect((coord_t)(r.x1 + p.x), (coord_t)(r.y1 + p.y),
              (coord_t)(r.x2 + p.x), (coord_t)(r.y2 + p.y));
}
inline rect operator+(point p, const rect& r) { return r + p; }

// Attribute byte builders. Inputs are not masked: a background of 8-15
// lands its high bit in bit 7, which the no-blink text mode shows as a
// bright background.
class attribute {
public:
  static attribute_t from(color_t n_fg, color_t n_bg) {
    return (attribute_t)(n_fg | (n_bg << 4));
  }
  static attribute_t from(color_t n_fg, color_t n_bg, bool n_blink) {
    return (attribute_t)(n_fg | (n_bg << 4) | ((unsigned)n_blink << 7));
  }
  static color_t foreground(attribute_t a) { return (color_t)(a & 0x0F); }
  static color_t background(attribute_t a) { return (color_t)((a >> 4) & 7); }
  static bool blink(attribute_t a) { return (a & 0x80) != 0; }
};

class termel {
public:
  static termel_t from(char n_ch, attribute_t n_attr) {
    return (termel_t)((unsigned char)n_ch | (n_attr << 8));
  }
  static termel_t from(char n_ch, color_t n_fg, color_t n_bg) {
    return from(n_ch, attribute::from(n_fg, n_bg));
  }
  static termel_t from(char n_ch, color_t n_fg, color_t n_bg, bool n_blink) {
    return from(n_ch, attribute::from(n_fg, n_bg, n_blink));
  }
  static termel_t from_attribute(color_t n_fg, color_t n_bg) {
    return (termel_t)(attribute::from(n_fg, n_bg) << 8);
  }
  // Keeps the character and replaces the whole attribute byte, so the old
  // blink bit is dropped.
  static termel_t with_attribute(termel_t te, color_t n_fg, color_t n_bg) {
    return (termel_t)((te & 0xFF) | from_attribute(n_fg, n_bg));
  }
  static unsigned char character(termel_t te) {
    return (unsigned char)(te & 0xFF);
  }
  static attribute_t attr(termel_t te) { return (attribute_t)(te >> 8); }
  static color_t foreground(termel_t te) { return (color_t)((te >> 8) & 0x0F); }
  static color_t background(termel_t te) {
    return (color_t)((te >> 12) & 0x07);
  }
  static bool blink(termel_t te) { return (te & 0x8000) != 0; }
};

class termviz {
public:
  static const uint8_t fade_steps = 16;
  // Row L is fade level L (0 = black, 15 = unchanged); column c is the colour
  // drawn; the entry is the colour drawn instead.
  static const uint8_t fade_seqs[fade_steps][16];
};
