// ArtWorx ADF: a version byte, a 64-colour EGA palette (6-bit RGB), an
// 8x16 font of 256 glyphs, then the cells as character and attribute
// pairs, 80 to a row. The sixteen text colours pick their palette entries
// as the EGA's attribute controller does.
#include <string>

#include "picture/import.h"
#include "picture/import_palette.h"

namespace tool_picture {

namespace {

const size_t c_adf_palette_size = 64 * 3;
const size_t c_adf_font_size = 256 * 16;
const size_t c_adf_cells_at = 1 + c_adf_palette_size + c_adf_font_size;
// Palette entries of text colours 0-15.
const uint8_t c_ega_entry[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                 56, 57, 58, 59, 60, 61, 62, 63};

} // namespace

picture import_adf(const uint8_t* data, size_t size,
                   const import_options& options) {
  sauce_split s = split_sauce(data, size);
  size_t end = s.m_content_size;
  if (end < c_adf_cells_at)
    throw tool_error("not an ArtWorx file: it is shorter than the " +
                     std::to_string(c_adf_cells_at) +
                     " bytes of its version, palette and font");
  size_t cells = (end - c_adf_cells_at) / 2;
  if (cells == 0)
    throw tool_error("the ArtWorx file holds no cells");
  int width = options.m_width > 0 ? options.m_width : 80;
  size_t height = (cells + size_t(width) - 1) / size_t(width);
  if (height * size_t(width) > c_import_area_max)
    throw tool_error("the ArtWorx file holds " + std::to_string(cells) +
                     " cells, more than " + std::to_string(c_import_area_max));

  uint8_t palette[48];
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k)
      palette[3 * i + k] = data[1 + 3 * c_ega_entry[i] + k];
  colour_map colours = map_6bit_palette(palette);

  picture p(width, int(height));
  p.m_format = "ArtWorx";
  p.m_sauce = s.m_sauce;
  // ArtWorx draws sixteen background colours; nothing blinks.
  p.m_ice_colors = true;
  const uint8_t* at = data + c_adf_cells_at;
  for (size_t i = 0; i < cells; ++i)
    p.m_cells[i] =
        map_cell_colours(cell_t(at[2 * i] | at[2 * i + 1] << 8), colours);
  if (colours.m_changed)
    p.m_warnings.push_back(c_colours_mapped_warning);
  p.m_warnings.push_back(own_font_warning(16));
  if ((end - c_adf_cells_at) % 2 != 0)
    p.m_warnings.push_back("ignored the odd last byte");
  return p;
}

} // namespace tool_picture
