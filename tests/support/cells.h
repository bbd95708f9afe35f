// Cell pictures for drawing tests: a bitmap's characters and attributes
// written out as rows of text, so that expected results read by eye.
#pragma once

#include <string>
#include <vector>

#include "bitmap.h"

namespace tessel_test {

// One line per row, one character per cell; NUL shows as '.', other
// characters outside printable ASCII as '?'.
std::string chars(const bitmap& b);
// The same for the cells of r only.
std::string chars(const bitmap& b, const rect& r);

// One line per row, each cell as two hex digits (the attribute byte),
// separated by single spaces.
std::string attrs(const bitmap& b);
std::string attrs(const bitmap& b, const rect& r);

// Storage for a small bitmap that tests own.
struct cells {
  std::vector<termel_t> data;
  bitmap b;
  // Every cell is fill.
  cells(coord_t width, coord_t height, termel_t fill);
  // Rows of text separated by '\n', all of the same length, with
  // attribute attr ('.' stands for NUL).
  cells(const char* picture, attribute_t attr);
};

} // namespace tessel_test
