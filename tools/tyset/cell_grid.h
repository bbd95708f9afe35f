// The page being filled: rows of cells added from the top, one at a time,
// with a heading's band laid on each new row while it lasts.
#pragma once

#include <vector>

#include "picture/picture.h"

namespace tyset_tool {

class cell_grid {
public:
  typedef tool_picture::cell_t cell_t;

  cell_grid(int width, cell_t blank);

  static cell_t cell(uint8_t glyph, uint8_t attr) {
    return cell_t(glyph | attr << 8);
  }

  // Adds a blank row (with the band, if one is laid) and returns its y.
  int add_row();
  // Cells off the page, or on rows not kept, are dropped.
  void put(int x, int y, cell_t c);
  void fill(int x, int y, int width, cell_t c);

  // While a band is laid, every new row has `c` across its columns.
  void lay_band(int x, int width, cell_t c) {
    m_band_x = x, m_band_width = width, m_band_cell = c;
  }
  void lift_band() { m_band_width = 0; }

  int width() const { return m_width; }
  int height() const { return m_height; }
  cell_t blank() const { return m_blank; }
  int rows_kept() const { return m_rows_kept; }
  std::vector<cell_t> take_cells() { return std::move(m_cells); }

private:
  int m_width;
  cell_t m_blank;
  std::vector<cell_t> m_cells;
  int m_height = 0;
  // Rows past what any valid article has are counted, not kept, so that
  // a huge article costs no more memory than the largest valid one.
  int m_rows_kept;
  int m_band_x = 0, m_band_width = 0;
  cell_t m_band_cell = 0;
};

} // namespace tyset_tool
