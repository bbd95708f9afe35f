// The picture for a browser without WebGL: the cells drawn on the CPU from
// the renderer's own font atlas and palette into RGBA pixels, which the page
// puts on a 2D canvas as they are.
#pragma once

#include <cstdint>

#include "termviz.h"

namespace canvas_2d {

const int c_width_px = 640;
const int c_height_px = 350;

// The font atlas the shaders sample (ibm_font::build_font_atlas), built
// once.
const uint8_t* font_atlas();

// 640x350 RGBA pixels, top row first, of the 80x25 cells, as the shaders
// draw them: the atlas texel of the glyph picks the foreground, blink is
// ignored, the background takes colours 0 to 7 only.
void draw_rgba(const termel_t* cells, uint8_t* rgba);

} // namespace canvas_2d
