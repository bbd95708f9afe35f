// The PNG preview: the reader's font, palette and glyph code, 8x14 pixels
// per cell, transparent cells shown as a grey checkerboard or, on request,
// as transparent pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace tool_picture {

struct rgb_image {
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_rgb; // row by row, top row first
  // One opacity per pixel, 0 or 255; empty for an opaque image.
  std::vector<uint8_t> m_alpha;
};

// How a preview's pixels are shaped. The reader's window stretches its
// 640 x 350 picture over a 4:3 screen, each window row showing the picture
// row under its centre; `dos` does the same, 640 x 480 per scale step for
// a full screen. `square` keeps the cell's 8 x 14 pixels.
enum class pixel_aspect { square, dos };

// Parses --aspect's value ("square", "dos"); throws tool_cli::usage_error
// for another.
pixel_aspect parse_aspect(const std::string& value);

// The preview's height in pixels for a picture of picture_rows pixel rows.
int preview_height(int picture_rows, int scale, pixel_aspect aspect);

// The largest preview made, in pixels after scaling.
const size_t c_render_pixels_max = size_t(64) << 20;

// Throws tool_error when the result would exceed c_render_pixels_max.
// With alpha, transparent cells are black and fully transparent.
rgb_image render_picture(const picture& p, int scale, bool alpha = false,
                         pixel_aspect aspect = pixel_aspect::square);

// fast trades some size for speed (a quicker compression of the same
// pixels), for large previews written again and again.
std::vector<uint8_t> encode_png(const rgb_image& image, bool fast = false);
// For tests and tools that check a written preview; m_alpha is filled
// when the PNG has transparency.
rgb_image decode_png(const std::vector<uint8_t>& png);

} // namespace tool_picture
