#include "canvas_2d.h"

#include "ibm_font.h"

const uint8_t* canvas_2d::font_atlas() {
  static uint8_t s_atlas[ibm_font::atlas_bytes];
  static bool s_built = false;
  if (!s_built) {
    ibm_font::build_font_atlas(s_atlas);
    s_built = true;
  }
  return s_atlas;
}

void canvas_2d::draw_rgba(const termel_t* cells, uint8_t* rgba) {
  const uint8_t* atlas = font_atlas();
  const int cw = ibm_font::char_cell_width_px,
            ch = ibm_font::char_cell_height_px;
  const int slot = ibm_font::atlas_slot_side;
  for (int row = 0; row < text_screen_height; row++)
    for (int col = 0; col < text_screen_width; col++) {
      const termel_t t = cells[row * text_screen_width + col];
      const int c = t & 0xFF;
      const uint8_t* fg = ibm_font::palette_rgb[(t >> 8) & 0x0F];
      const uint8_t* bg = ibm_font::palette_rgb[(t >> 12) & 0x07];
      const int slot_x = slot * (c % 16), slot_y = slot * (c / 16);
      for (int y = 0; y < ch; y++) {
        const uint8_t* texel =
            atlas + ((size_t)(slot_y + y) * ibm_font::atlas_side + slot_x) * 3;
        uint8_t* out =
            rgba + ((size_t)(row * ch + y) * c_width_px + col * cw) * 4;
        for (int x = 0; x < cw; x++, texel += 3, out += 4) {
          const uint8_t* colour = texel[0] ? fg : bg;
          out[0] = colour[0];
          out[1] = colour[1];
          out[2] = colour[2];
          out[3] = 0xFF;
        }
      }
    }
}
