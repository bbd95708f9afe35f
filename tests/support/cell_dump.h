// The one way tests write a grid of cells as text, for the reader's bitmaps
// and the tools' pictures alike: one line per row, each cell as the
// caller's function spells it, so that expected screens read by eye.
#pragma once

#include <string>

namespace tessel_test {

// The cells x1 <= x < x2, y1 <= y < y2, row by row, each line ending in
// '\n'; `cell(x, y)` gives a cell's text and `separator` comes between
// cells. With trim, a row's trailing spaces are left out.
template <typename cell_text_t>
std::string dump_cells(int x1, int y1, int x2, int y2, cell_text_t cell,
                       const char* separator = "", bool trim = false) {
  std::string out;
  for (int y = y1; y < y2; y++) {
    std::string row;
    for (int x = x1; x < x2; x++) {
      if (x > x1)
        row += separator;
      row += cell(x, y);
    }
    if (trim)
      row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

} // namespace tessel_test
