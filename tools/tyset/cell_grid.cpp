/*
 * Keeps the page as one row-major array of cells that grows downwards, while the height goes on
 * counting rows after storage has stopped.
 */
#include "tyset/cell_grid.h"

#include "tbm.h"

namespace tyset_tool {

cell_grid::cell_grid(int width, cell_t blank)
    : m_width(width), m_blank(blank),
      m_rows_kept(int(tbm_aux::s_tbm_area_max / size_t(width)) + 1) {}

int cell_grid::add_row() {
  if (m_height < m_rows_kept)
    m_cells.resize(m_cells.size() + size_t(m_width), m_blank);
  ++m_height;
  // Comes after the height is raised, since put() drops cells at y >= m_height.
  fill(m_band_x, m_height - 1, m_band_width, m_band_cell);
  return m_height - 1;
}

void cell_grid::put(int x, int y, cell_t c) {
  if (x >= 0 && x < m_width && y >= 0 && y < m_rows_kept && y < m_height)
    m_cells[size_t(y) * m_width + x] = c;
}

void cell_grid::fill(int x, int y, int width, cell_t c) {
  for (int i = 0; i < width; ++i)
    put(x + i, y, c);
}

} // namespace tyset_tool
