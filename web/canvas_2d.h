// The picture for a browser without WebGL: the cells drawn on the CPU by
// the format library's rasteriser into RGBA pixels, which the page puts on
// a 2D canvas as they are.
#pragma once

#include <cstdint>

#include "ibm_font.h"
#include "termviz.h"

namespace canvas_2d {

const int c_width_px = text_screen_width * ibm_font::char_cell_width_px;
const int c_height_px = text_screen_height * ibm_font::char_cell_height_px;

// c_width_px x c_height_px RGBA pixels, top row first, of the 80x25 cells,
// as the shaders draw them (ibm_font::rasterize_cells).
void draw_rgba(const termel_t* cells, uint8_t* rgba);

} // namespace canvas_2d
