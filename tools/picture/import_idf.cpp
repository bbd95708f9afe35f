// iCE Draw IDF: a 12-byte header ("\x04" "1.4", then the corners x1, y1,
// x2, y2 of the picture as 16-bit numbers), the cells as character and
// attribute pairs, run-length compressed, then an 8x16 font of 256 glyphs
// and a palette of 16 colours in 6-bit RGB. A run is the pair 0x01 0x00,
// a 16-bit count and the cell to repeat.
#include <cstring>
#include <string>

#include "picture/import.h"
#include "picture/import_palette.h"

namespace tool_picture {

namespace {

const size_t c_idf_header_size = 12;
const size_t c_idf_font_size = 256 * 16;
const size_t c_idf_palette_size = 16 * 3;

unsigned le16(const uint8_t* p) { return unsigned(p[0] | p[1] << 8); }

} // namespace

const char c_idf_signature[] = "\x04"
                               "1.4";

picture import_idf(const uint8_t* data, size_t size) {
  if (size < c_idf_header_size || memcmp(data, c_idf_signature, 4) != 0)
    throw tool_error("not an iCE Draw file (no \\x04 1.4 signature)");
  sauce_split s = split_sauce(data, size);
  size_t end = s.m_content_size;
  if (end < c_idf_header_size + c_idf_font_size + c_idf_palette_size)
    throw tool_error("the iCE Draw file ends before its font and palette");
  unsigned x1 = le16(data + 4), x2 = le16(data + 8);
  if (x2 < x1)
    throw tool_error("the iCE Draw header's right column " +
                     std::to_string(x2) + " is left of its left column " +
                     std::to_string(x1));
  // The cells fill the rows they need: the bottom row that the header
  // records is not always right.
  size_t width = x2 - x1 + 1;
  size_t cells_end = end - c_idf_font_size - c_idf_palette_size;
  std::vector<cell_t> cells;
  for (size_t pos = c_idf_header_size; pos + 2 <= cells_end;) {
    size_t count = 1;
    const uint8_t* cell = data + pos;
    if (data[pos] == 0x01 && data[pos + 1] == 0x00) {
      if (cells_end - pos < 6)
        throw tool_error("the file ends inside the run at byte " +
                         std::to_string(pos));
      count = le16(data + pos + 2);
      cell = data + pos + 4;
      pos += 6;
    } else {
      pos += 2;
    }
    if (cells.size() + count > c_import_area_max)
      throw tool_error("the iCE Draw file holds more than " +
                       std::to_string(c_import_area_max) + " cells");
    cells.insert(cells.end(), count, cell_t(cell[0] | cell[1] << 8));
  }
  if (cells.empty())
    throw tool_error("the iCE Draw file holds no cells");
  size_t height = (cells.size() + width - 1) / width;
  if (height * width > c_import_area_max)
    throw tool_error("the iCE Draw file holds " + std::to_string(height) +
                     " rows of " + std::to_string(width) +
                     " cells, more than " + std::to_string(c_import_area_max));

  colour_map colours = map_6bit_palette(data + end - c_idf_palette_size);
  picture p(static_cast<int>(width), static_cast<int>(height));
  p.m_format = "iCE Draw";
  p.m_sauce = s.m_sauce;
  p.m_ice_colors = true; // iCE Draw's sixteen backgrounds
  for (size_t i = 0; i < cells.size(); ++i)
    p.m_cells[i] = map_cell_colours(cells[i], colours);
  if (colours.m_changed)
    p.m_warnings.push_back(c_colours_mapped_warning);
  p.m_warnings.push_back(own_font_warning(16));
  return p;
}

} // namespace tool_picture
