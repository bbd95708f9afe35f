// Pictures that bring colours of their own (a 16-colour palette, 24-bit
// colours): each is shown as the nearest of the reader's sixteen.
#pragma once

#include <cstdint>
#include <string>

#include "picture/picture.h"

namespace tool_picture {

// The PC colour (0-15) nearest to an 8-bit RGB colour, by squared distance;
// the lower index wins a tie.
uint8_t nearest_pc_colour(uint8_t r, uint8_t g, uint8_t b);

// A 6-bit VGA palette value widened to 8 bits: 42 is 0xAA, 63 is 0xFF.
inline uint8_t widen_6bit(uint8_t v) {
  v &= 0x3F;
  return uint8_t(v << 2 | v >> 4);
}

// What a picture's 16 colours become.
struct colour_map {
  uint8_t m_to_pc[16];
  bool m_changed = false; // some colour is not the PC's own
};

// A palette of 16 entries of 6-bit red, green and blue (48 bytes).
colour_map map_6bit_palette(const uint8_t* rgb);

// The cell with both of its colours passed through the map.
cell_t map_cell_colours(cell_t c, const colour_map& m);

// The one warning of a picture whose colours were mapped.
extern const char* const c_colours_mapped_warning;

// The warning of a picture whose own font is dropped.
std::string own_font_warning(unsigned height);

} // namespace tool_picture
