/*
 * Fixes the rasteriser's screen size and format; rgba needs four bytes per pixel.
 */
#include "canvas_2d.h"

void canvas_2d::draw_rgba(const termel_t* cells, uint8_t* rgba) {
  ibm_font::rasterize_cells(cells, text_screen_width, text_screen_height, rgba,
                            ibm_font::pixel_format_t::rgba);
}
