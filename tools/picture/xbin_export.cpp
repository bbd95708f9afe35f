#include "picture/xbin_export.h"

#include "ibm_font.h"
#include "picture/runs.h"

namespace tool_picture {

namespace {

// The reader's glyphs, each cut to the font height: the same bytes for
// every file, so made once.
const std::vector<uint8_t>& xbin_font() {
  static const std::vector<uint8_t> font = [] {
    const int h = ibm_font::char_cell_height_px;
    std::vector<uint8_t> f;
    f.reserve(256 * size_t(h));
    for (int c = 0; c < 256; ++c)
      f.insert(f.end(), ibm_font_bits_8x16 + ibm_font::glyph_bytes * c,
               ibm_font_bits_8x16 + ibm_font::glyph_bytes * c + h);
    return f;
  }();
  return font;
}

} // namespace

std::vector<uint8_t> encode_xbin(const picture& p, size_t* clear_written) {
  if (p.m_width < 1 || p.m_height < 1 || p.m_width > 0xFFFF ||
      p.m_height > 0xFFFF)
    throw tool_error("XBin holds 1 to 65535 cells each way");
  const uint8_t font_height = ibm_font::char_cell_height_px;
  // Palette, font, compressed; blink mode, as the cell layout has it,
  // unless the source said that bit 7 is a bright background.
  const uint8_t flags = 0x01 | 0x02 | 0x04 | (p.m_ice_colors ? 0x08 : 0);
  std::vector<uint8_t> out = {'X',
                              'B',
                              'I',
                              'N',
                              0x1A,
                              uint8_t(p.m_width),
                              uint8_t(p.m_width >> 8),
                              uint8_t(p.m_height),
                              uint8_t(p.m_height >> 8),
                              font_height,
                              flags};
  for (int i = 0; i < ibm_font::palette_size; ++i)
    for (int k = 0; k < 3; ++k)
      out.push_back(ibm_font::palette_rgb[i][k] >> 2);
  const std::vector<uint8_t>& font = xbin_font();
  out.insert(out.end(), font.begin(), font.end());
  std::vector<cell_t> row(size_t(p.m_width));
  *clear_written = 0;
  for (int y = 0; y < p.m_height; ++y) {
    for (int x = 0; x < p.m_width; ++x) {
      cell_t c = p.at(x, y);
      *clear_written += c == c_clear;
      row[x] = c == c_clear ? 0 : c;
    }
    encode_row(row.data(), p.m_width, false, &out);
  }
  if (p.m_sauce.m_present) {
    // An XBin's flags and font travel in its header, so the record's are
    // left empty, as the record's rules ask for this kind.
    sauce_record s = retarget_sauce(p.m_sauce, sauce_xbin, 0, p.m_width,
                                    p.m_height, out.size());
    s.m_tflags = 0;
    s.m_tinfos.clear();
    append_sauce(s, &out);
  }
  return out;
}

} // namespace tool_picture
