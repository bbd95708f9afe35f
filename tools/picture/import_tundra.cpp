// TundraDraw: the version byte 24 and "TUNDRA24", then a stream drawn on
// 80 columns. A byte is a character in the current colours but for four
// commands: 1 moves the cursor (row, then column, 32-bit big-endian), and
// 2, 4 and 6 draw the next byte as a character after setting the
// foreground, the background or both (in that order) to 24-bit colours
// (32-bit big-endian 0x00RRGGBB).
#include <cstring>
#include <string>

#include "ibm_font.h"
#include "picture/canvas.h"
#include "picture/import.h"
#include "picture/import_palette.h"

namespace tool_picture {

namespace {

const size_t c_tundra_header_size = 9;
const int c_tundra_width = 80;
enum tundra_command : uint8_t {
  tundra_position = 1,
  tundra_foreground = 2,
  tundra_background = 4,
  tundra_both = 6,
};

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
         uint32_t(p[3]);
}

class tundra_colours {
public:
  uint8_t to_pc(uint32_t rgb) {
    uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
    uint8_t c = nearest_pc_colour(r, g, b);
    const uint8_t* pc = ibm_font::palette_rgb[c];
    m_changed |= pc[0] != r || pc[1] != g || pc[2] != b;
    return c;
  }
  bool m_changed = false;
};

} // namespace

const char c_tundra_signature[] = "\x18TUNDRA24";

picture import_tundra(const uint8_t* data, size_t size) {
  if (size < c_tundra_header_size ||
      memcmp(data, c_tundra_signature, c_tundra_header_size) != 0)
    throw tool_error("not a TundraDraw file (no \\x18TUNDRA24 signature)");
  sauce_split s = split_sauce(data, size);
  size_t end = s.m_content_size;
  canvas cv(c_tundra_width);
  tundra_colours colours;
  uint8_t fg = 7, bg = 0;
  for (size_t pos = c_tundra_header_size; pos < end;) {
    uint8_t b = data[pos];
    size_t need = b == tundra_position     ? 9
                  : b == tundra_foreground ? 6
                  : b == tundra_background ? 6
                  : b == tundra_both       ? 10
                                           : 1;
    if (end - pos < need)
      throw tool_error("the file ends inside the command at byte " +
                       std::to_string(pos));
    if (b == tundra_position) {
      cv.move_to(long(be32(data + pos + 5)), long(be32(data + pos + 1)));
    } else if (need > 1) {
      const uint8_t* colour = data + pos + 2;
      if (b & tundra_foreground) {
        fg = colours.to_pc(be32(colour));
        colour += 4;
      }
      if (b & tundra_background)
        bg = colours.to_pc(be32(colour));
      cv.put(data[pos + 1], uint8_t(fg | bg << 4));
    } else {
      cv.put(b, uint8_t(fg | bg << 4));
    }
    pos += need;
  }
  picture p = cv.finish();
  p.m_format = "TundraDraw";
  p.m_sauce = s.m_sauce;
  p.m_ice_colors = true; // any of the 16 colours may be a background
  if (colours.m_changed)
    p.m_warnings.push_back(c_colours_mapped_warning);
  return p;
}

} // namespace tool_picture
