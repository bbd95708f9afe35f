// The PNG preview: the reader's font, palette and glyph code, 8x14 pixels
// per cell, transparent cells shown as a grey checkerboard.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"

namespace tbm_tool {

struct rgb_image {
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_rgb; // row by row, top row first
};

// The largest preview made, in pixels after scaling.
const size_t c_render_pixels_max = size_t(64) << 20;

// Throws tool_error when the result would exceed c_render_pixels_max.
rgb_image render_picture(const picture& p, int scale);

std::vector<uint8_t> encode_png(const rgb_image& image);
// For tests and tools that check a written preview.
rgb_image decode_png(const std::vector<uint8_t>& png);

} // namespace tbm_tool
