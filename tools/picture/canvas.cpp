#include "picture/canvas.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tool_picture {

namespace {

// A clear screen followed by a write far down fills a million cells for a
// dozen input bytes, and an erase fills a whole row for three: without a
// bound a small file could keep the importer busy for hours. Art drawn by
// an editor fills far fewer.
const size_t c_work_max = 64 * c_import_area_max;

} // namespace

void canvas::spend(size_t cells) {
  m_work += cells;
  if (m_work > c_work_max)
    throw tool_error("the drawing clears and fills more than " +
                     std::to_string(c_work_max) +
                     " cells; no art file needs that many");
}

canvas::canvas(int width)
    : m_width(width), m_rows_max(int(c_import_area_max / size_t(width))) {}

void canvas::settle_wrap() {
  if (m_x >= m_width) {
    m_x = 0;
    ++m_y;
  }
}

void canvas::put(uint8_t ch, uint8_t attr) {
  settle_wrap();
  if (m_y >= m_rows_max)
    throw tool_error("the picture grows past " + std::to_string(m_rows_max) +
                     " rows of " + std::to_string(m_width) + " cells");
  if (m_y >= m_height) {
    spend(size_t(m_y + 1 - m_height) * m_width);
    m_height = m_y + 1;
    m_cells.resize(size_t(m_height) * m_width, c_blank);
  }
  m_cells[size_t(m_y) * m_width + m_x] = cell_t(ch | attr << 8);
  ++m_x;
}

void canvas::line_feed() {
  m_x = 0;
  m_y = std::min(m_y + 1, m_rows_max);
}

void canvas::tab() { m_x = std::min((m_x / 8 + 1) * 8, m_width - 1); }

void canvas::move_to(long x, long y) {
  m_x = int(std::clamp<long>(x, 0, m_width - 1));
  m_y = int(std::clamp<long>(y, 0, m_rows_max));
}

void canvas::move_by(long dx, long dy) {
  move_to(std::min<long>(m_x, m_width - 1) + dx, long(m_y) + dy);
}

void canvas::clear() {
  m_cells.clear();
  m_height = 0;
  m_x = m_y = 0;
}

void canvas::erase_line(int mode, uint8_t attr) {
  if (m_y >= m_height)
    return;
  int from = mode == 0 ? std::min(m_x, m_width) : 0;
  int to = mode == 1 ? std::min(m_x + 1, m_width) : m_width;
  spend(size_t(to - from));
  for (int x = from; x < to; ++x)
    m_cells[size_t(m_y) * m_width + x] = cell_t(0x20 | attr << 8);
}

picture canvas::finish() {
  if (m_height == 0)
    throw tool_error("nothing is drawn");
  picture p;
  p.m_width = m_width;
  p.m_height = m_height;
  p.m_cells = std::move(m_cells);
  return p;
}

} // namespace tool_picture
