/*
 * Counts the transparent cells and the cells with attribute bit 7 set, and turns the second count
 * into a warning worded for blinking or for bright backgrounds.
 */
#include "picture/picture.h"

namespace tool_picture {

picture::picture(int width, int height, cell_t fill)
    : m_width(width), m_height(height),
      m_cells(size_t(width) * size_t(height), fill) {}

size_t picture::clear_count() const {
  size_t n = 0;
  for (cell_t c : m_cells)
    n += c == c_clear;
  return n;
}

size_t picture::bit7_count() const {
  size_t n = 0;
  // Attribute bit 7 is bit 15 of the cell: 0x8720 counts, 0x0720 does not.
  for (cell_t c : m_cells)
    n += c != c_clear && (c & 0x8000) != 0;
  return n;
}

// Set m_ice_colors before the call, since it picks the wording. Each call appends, so a second one
// repeats the warning.
void add_display_warnings(picture* p) {
  size_t n = p->bit7_count();
  if (n == 0)
    return;
  if (p->m_ice_colors)
    p->m_warnings.push_back(count_of(n, "cell has a bright background",
                                     "cells have bright "
                                     "backgrounds") +
                            " (iCE colours); the reader shows the dark one");
  else
    p->m_warnings.push_back(count_of(n, "cell blinks", "cells blink") +
                            "; the reader shows them steadily");
}

std::string count_of(size_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

} // namespace tool_picture
