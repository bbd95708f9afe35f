/*
 * Stores a picture's cells as one block of width times height and counts the transparent cells and
 * those with attribute bit 7 set.
 */
#include "picture.h"

namespace tbm_tool {

picture::picture(int width, int height, cell_t fill)
    : m_width(width), m_height(height),
      m_cells(size_t(width) * size_t(height), fill) {}

size_t picture::clear_count() const {
  size_t n = 0;
  for (cell_t c : m_cells)
    n += c == c_clear;
  return n;
}

// Transparent cells are left out first, so the bits of c_clear itself are not taken for an
// attribute.
size_t picture::bit7_count() const {
  size_t n = 0;
  for (cell_t c : m_cells)
    n += c != c_clear && (c & 0x8000) != 0;
  return n;
}

std::string count_of(size_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

} // namespace tbm_tool
