// XBin: an 11-byte header ("XBIN", 0x1A, width, height, font height,
// flags), then an optional palette (16 × RGB in 6-bit values), an optional
// font (256 or 512 glyphs of font-height bytes), then the cells, plain or
// run-length compressed as one stream over the whole picture.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ibm_font.h"
#include "picture/import.h"
#include "picture/import_palette.h"
#include "picture/runs.h"

namespace tool_picture {

namespace {

const size_t c_xbin_header_size = 11; // 4 + 1 + 2 + 2 + 1 + 1
enum xbin_flags : uint8_t {
  xbin_palette = 0x01,
  xbin_font = 0x02,
  xbin_compress = 0x04,
  xbin_non_blink = 0x08,
  xbin_512_chars = 0x10,
};

bool palette_is_readers(const uint8_t* p) {
  // 6-bit values widened as VGA does: 42 is 0xAA, 21 is 0x55, 63 is 0xFF.
  for (int i = 0; i < 48; ++i) {
    uint8_t v = p[i] & 0x3F;
    if (uint8_t(v << 2 | v >> 4) != ibm_font::palette_rgb[i / 3][i % 3])
      return false;
  }
  return true;
}

bool font_is_readers(const uint8_t* glyphs, unsigned height) {
  if (height != 14)
    return false;
  for (int c = 0; c < 256; ++c)
    if (memcmp(glyphs + 14 * c, ibm_font_bits_8x16 + 16 * c, 14) != 0)
      return false;
  return true;
}

} // namespace

picture import_xbin(const uint8_t* data, size_t size) {
  if (size < c_xbin_header_size || memcmp(data, "XBIN\x1A", 5) != 0)
    throw tool_error("not an XBin file (no XBIN signature)");
  // The cells say where they end; a SAUCE record after them is not read.
  size_t end = size;
  int width = data[5] | data[6] << 8;
  int height = data[7] | data[8] << 8;
  unsigned font_height = data[9];
  uint8_t flags = data[10];
  std::string size_text =
      std::to_string(width) + " x " + std::to_string(height) + " cells";
  if (width == 0 || height == 0)
    throw tool_error("the XBin header declares an empty picture of " +
                     size_text);
  if (flags & xbin_512_chars)
    throw tool_error("the picture uses 512 characters; the reader has 256");
  if (size_t(width) * size_t(height) > c_import_area_max)
    throw tool_error("the XBin header declares " + size_text + ", more than " +
                     std::to_string(c_import_area_max));

  // The cells are allocated only once the file is known to hold them: a
  // header may declare a million cells in a few bytes.
  const size_t area = size_t(width) * size_t(height);
  std::vector<std::string> warnings;
  size_t pos = c_xbin_header_size;
  if (flags & xbin_palette) {
    if (end - pos < 48)
      throw tool_error("the file ends inside the XBin palette");
    if (!palette_is_readers(data + pos))
      warnings.push_back("the picture has its own palette; the reader "
                         "shows it in the standard 16 PC colours");
    pos += 48;
  }
  if (flags & xbin_font) {
    if (font_height < 1 || font_height > 32)
      throw tool_error("the XBin font height " + std::to_string(font_height) +
                       " is not 1 to 32");
    size_t font_size = 256 * size_t(font_height);
    if (end - pos < font_size)
      throw tool_error("the file ends inside the XBin font");
    if (!font_is_readers(data + pos, font_height))
      warnings.push_back(own_font_warning(font_height));
    pos += font_size;
  }
  if (flags & xbin_compress) {
    // A run takes at least 3 bytes for at most c_run_max cells: runs too
    // few for the area are read without storing them, and fail.
    if (area / size_t(c_run_max) > (end - pos) / 3)
      decode_runs(data, end, pos, nullptr, area, false);
  } else if ((end - pos) / 2 < area) {
    throw tool_error("the file ends after " + std::to_string((end - pos) / 2) +
                     " of " + std::to_string(area) + " cells");
  }

  picture p(width, height);
  p.m_format = "XBin";
  p.m_sauce = split_sauce(data, size).m_sauce;
  p.m_ice_colors = (flags & xbin_non_blink) != 0;
  p.m_warnings = std::move(warnings);
  if (flags & xbin_compress) {
    decode_runs(data, end, pos, p.m_cells.data(), p.area(), false);
  } else {
    for (size_t i = 0; i < p.area(); ++i)
      p.m_cells[i] = cell_t(data[pos + 2 * i] | data[pos + 2 * i + 1] << 8);
  }
  return p;
}

} // namespace tool_picture
