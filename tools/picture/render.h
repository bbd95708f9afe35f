// The PNG preview: the reader's font, palette and glyph code, 8x14 pixels
// per cell, transparent cells shown as a grey checkerboard or, on request,
// as transparent pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"

namespace tool_picture {

struct rgb_image {
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_rgb; // row by row, top row first
  // One opacity per pixel, 0 or 255; empty for an opaque image.
  std::vector<uint8_t> m_alpha;
};

// The largest preview made, in pixels after scaling.
const size_t c_render_pixels_max = size_t(64) << 20;

// Throws tool_error when the result would exceed c_render_pixels_max.
// With alpha, transparent cells are black and fully transparent.
rgb_image render_picture(const picture& p, int scale, bool alpha = false);

std::vector<uint8_t> encode_png(const rgb_image& image);
// For tests and tools that check a written preview; m_alpha is filled
// when the PNG has transparency.
rgb_image decode_png(const std::vector<uint8_t>& png);

} // namespace tool_picture
