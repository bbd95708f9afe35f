// The look of the PC colour text screen, shared by the reader's renderer and
// the authoring tools: the code page 437 glyph table, the 16-colour palette,
// the font atlas the renderer samples, and a CPU rasteriser that draws
// cells exactly as the renderer's shaders do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "termviz.h"

// 256 glyphs of 16 bytes, indexed by character code, one byte per pixel row
// from the top, bit 7 the leftmost pixel. Drawn for an 8x14 cell: rows 14
// and 15 are blank.
extern const uint8_t ibm_font_bits_8x16[256 * 16];

namespace ibm_font {

const int glyph_bytes = 16;
const int char_cell_width_px = 8;
const int char_cell_height_px = 14;

// Red, green, blue of the 16 text-mode colours.
const int palette_size = 16;
extern const uint8_t palette_rgb[palette_size][3];

// The font texture: 16x16 slots of 16x16 texels, character c in the slot
// whose top-left texel is (16 * (c % 16), 16 * (c / 16)); RGB, top row first.
const int atlas_side = 256;
const int atlas_slot_side = 16;
const size_t atlas_bytes = (size_t)atlas_side * atlas_side * 3;
void build_font_atlas(uint8_t* rgb);

// The four fields of a cell as the renderer reads them.
struct rasterize_contents_t {
  uint8_t i_char;
  uint8_t i_fg;
  uint8_t i_bg;
  uint8_t i_blink;
};

// The fields of one cell: the blink bit is passed on, the background
// takes bits 12..14 only.
inline rasterize_contents_t cell_contents(termel_t t) {
  return rasterize_contents_t{(uint8_t)(t & 0xFF), (uint8_t)((t >> 8) & 0x0F),
                              (uint8_t)((t >> 12) & 0x07), (uint8_t)(t >> 15)};
}

// The byte layouts the rasteriser writes: RGB for the GL texture upload and
// the tools' PNG, RGBA (opaque) for the browser's 2D canvas. The value is
// the number of bytes of a pixel.
enum class pixel_format_t { rgb = 3, rgba = 4 };

// Pixels of width_chars x height_chars cells, (8 * width_chars) x
// (14 * height_chars) pixels, top row first, as the shaders draw them: the
// glyph texel picks the foreground, its absence the background; blinking
// cells are drawn steadily. RGBA pixels have alpha 255.
void rasterize_cells(const termel_t* cells, int width_chars, int height_chars,
                     uint8_t* pixels,
                     pixel_format_t format = pixel_format_t::rgb);

} // namespace ibm_font
