/*
 * Recolours pictures for the reader's fixed palette: map_6bit_palette builds a lookup table once
 * from a picture's 16 colours, and map_cell_colours then passes each cell's attribute through it.
 */
#include "picture/import_palette.h"

#include "ibm_font.h"

namespace tool_picture {

const char* const c_colours_mapped_warning =
    "the picture has colours of its own; each became the nearest of the 16 "
    "PC colours";

uint8_t nearest_pc_colour(uint8_t r, uint8_t g, uint8_t b) {
  uint8_t best = 0;
  long best_distance = -1;
  for (int i = 0; i < ibm_font::palette_size; ++i) {
    const uint8_t* pc = ibm_font::palette_rgb[i];
    long dr = long(r) - pc[0], dg = long(g) - pc[1], db = long(b) - pc[2];
    long d = dr * dr + dg * dg + db * db;
    // A negative distance means no candidate yet; the strict comparison keeps the earlier entry on
    // a tie.
    if (best_distance < 0 || d < best_distance) {
      best = uint8_t(i);
      best_distance = d;
    }
  }
  return best;
}

colour_map map_6bit_palette(const uint8_t* rgb) {
  colour_map m;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = rgb + 3 * i;
    uint8_t r = widen_6bit(p[0]), g = widen_6bit(p[1]), b = widen_6bit(p[2]);
    const uint8_t* pc = ibm_font::palette_rgb[i];
    m.m_to_pc[i] = nearest_pc_colour(r, g, b);
    // Compares with the PC colour of the same number, so PC colours in another order also count as
    // changed.
    m.m_changed |= r != pc[0] || g != pc[1] || b != pc[2];
  }
  return m;
}

cell_t map_cell_colours(cell_t c, const colour_map& m) {
  unsigned attr = (c >> 8) & 0xFF;
  // The top bit belongs to the background, not to blinking: attribute 0x9E looks up entries 14 and
  // 9.
  unsigned fg = m.m_to_pc[attr & 15], bg = m.m_to_pc[attr >> 4];
  return (c & 0xFF) | cell_t(fg | bg << 4) << 8;
}

std::string own_font_warning(unsigned height) {
  return "the picture has its own 8x" + std::to_string(height) +
         " font; the reader shows it in its 8x14 code page 437 font";
}

} // namespace tool_picture
