// The tools' in-memory picture: a rectangle of text-mode cells, some of
// which may be transparent, plus what the importer learnt about its source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "picture/sauce.h"

namespace tool_picture {

// Bad input or a request the format cannot honour. The message names the
// problem; the command line adds the file name.
using tool_cli::tool_error;

// An option that the input cannot honour (--width on a picture whose
// width is fixed): a mistake on the command line rather than in the file.
class option_error : public tool_error {
public:
  explicit option_error(const std::string& message) : tool_error(message) {}
};

// A cell is a termel (character in bits 0-7, attribute in bits 8-15), or
// c_clear for a cell that is not drawn at all. Keeping transparency outside
// the 16 bits lets a black NUL cell and a transparent cell stay distinct.
typedef uint32_t cell_t;
const cell_t c_clear = 0x10000;
// What a cell nobody wrote looks like: a space, light grey on black.
const cell_t c_blank = 0x0720;

// Importers refuse anything larger than this before allocating; the
// reader's own, much smaller limits are checked when a TBM is written.
// The fuzz build bounds pictures lower, to twice what a TBM holds: a
// cursor moved far down by a few bytes of input is a fresh allocation of
// megabytes, which under the sanitizer took four fifths of the TundraDraw
// target's time, and the limit's paths are the same at any size.
#ifdef TOOL_PICTURE_IMPORT_AREA_MAX
const size_t c_import_area_max = TOOL_PICTURE_IMPORT_AREA_MAX;
#else
const size_t c_import_area_max = size_t(1) << 20;
#endif

struct picture {
  int m_width = 0;
  int m_height = 0;
  std::vector<cell_t> m_cells; // row by row, top row first

  // What the importer read and how, for `info` and for the warnings.
  std::string m_format;      // "XBin", "ANSI", "BIN", "text", "TBM"
  bool m_ice_colors = false; // bit 7 means bright background
  std::vector<std::string> m_warnings;
  sauce_record m_sauce;

  picture() {}
  picture(int width, int height, cell_t fill = c_blank);

  cell_t& at(int x, int y) { return m_cells[size_t(y) * m_width + x]; }
  cell_t at(int x, int y) const { return m_cells[size_t(y) * m_width + x]; }
  const cell_t* row(int y) const { return &m_cells[size_t(y) * m_width]; }
  size_t area() const { return m_cells.size(); }
  size_t clear_count() const;
  // Cells whose attribute has bit 7 set (blink, or bright background).
  size_t bit7_count() const;
};

// Adds to the picture's warnings what the reader's window cannot show of
// its cells: blinking, or bright backgrounds (iCE colours).
void add_display_warnings(picture* p);

// Formats a number of cells or bytes with the word, "1 cell", "3 cells".
std::string count_of(size_t n, const char* singular, const char* plural);

} // namespace tool_picture
