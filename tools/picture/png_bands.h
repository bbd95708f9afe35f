// A PNG written in horizontal bands compressed apart: each band's rows are
// deflated on their own and ended on a byte boundary, so that a tall
// picture of which one band changed (a contact sheet of hundreds of
// screens) is written again by compressing that band alone. The bands
// are joined into one valid PNG, 8-bit RGB, every row unfiltered.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/render.h"

namespace tool_picture {

struct png_band {
  int m_width = 0, m_rows = 0;
  uint32_t m_adler = 1;           // the Adler-32 of the rows as stored
  std::vector<uint8_t> m_deflate; // raw deflate blocks, not final

  // The band as one block of bytes, for a cache, and back; false for
  // bytes that are no band.
  std::vector<uint8_t> bytes() const;
  static bool try_from_bytes(const std::vector<uint8_t>& bytes, png_band* out);
};

// Rows [first, first + rows) of the image, compressed fast.
png_band deflate_band(const rgb_image& image, int first, int rows);

// The PNG of the bands one under the other; all have the same width.
std::vector<uint8_t> join_png_bands(const std::vector<png_band>& bands);

} // namespace tool_picture
