// A growing grid that the ANSI and text importers write into, with the
// cursor rules of the PC's ANSI.SYS: a row is `width` cells, the cursor
// wraps at once when a row is full, and the picture is as tall as the last
// row anything was written to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace tool_picture {

class canvas {
public:
  explicit canvas(int width);

  // Called before every input byte: a full row moves the cursor on.
  void settle_wrap();
  void put(uint8_t ch, uint8_t attr);
  void line_feed();
  void carriage_return() { m_x = 0; }
  void tab();
  void move_to(long x, long y);
  void move_by(long dx, long dy);
  void save() { m_saved_x = m_x, m_saved_y = m_y; }
  void restore() { m_x = m_saved_x, m_y = m_saved_y; }
  void clear();
  // Erase in line: 0 cursor to end, 1 start to cursor, 2 whole row.
  void erase_line(int mode, uint8_t attr);

  int x() const { return m_x; }
  int y() const { return m_y; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  // Hands the cells over: the canvas is not used after it.
  picture finish();

private:
  int m_width;
  int m_height = 0; // rows written so far
  int m_x = 0, m_y = 0;
  int m_saved_x = 0, m_saved_y = 0;
  int m_rows_max;
  std::vector<cell_t> m_cells;
  // Cells filled by growing rows and by erasing, over the whole input.
  size_t m_work = 0;
  void spend(size_t cells);
};

} // namespace tool_picture
