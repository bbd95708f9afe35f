// Small helpers shared by the tyset tool's tests: a narrow page whose
// cells can be written out by hand, and dumps of typeset cells.
#pragma once

#include <map>
#include <string>

#include "picture.h"
#include "theme.h"
#include "tool_text.h"

namespace tyset_test {

// 20 columns, one on either side for margins, no rows above or below:
// 18 columns of text, small enough to write expected pages out in full.
inline tyset_tool::theme narrow_theme() {
  tyset_tool::theme t;
  t.m_width = 20;
  t.m_margin_left = t.m_margin_right = 1;
  t.m_margin_top = t.m_margin_bottom = 0;
  return t;
}

inline void append_utf8(std::string* s, uint32_t u) {
  if (u < 0x80) {
    *s += char(u);
  } else if (u < 0x800) {
    *s += char(0xC0 | u >> 6);
    *s += char(0x80 | (u & 0x3F));
  } else {
    *s += char(0xE0 | u >> 12);
    *s += char(0x80 | (u >> 6 & 0x3F));
    *s += char(0x80 | (u & 0x3F));
  }
}

// The characters, one line per row, as UTF-8 with trailing blanks left out.
inline std::string text_dump(const tool_picture::picture& p) {
  std::string out;
  for (int y = 0; y < p.m_height; ++y) {
    std::string row;
    for (int x = 0; x < p.m_width; ++x) {
      tool_picture::cell_t c = p.at(x, y);
      append_utf8(&row, c == tool_picture::c_clear
                            ? '~'
                            : tool_text::cp437_to_unicode(uint8_t(c & 0xFF)));
    }
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

// The attributes, one letter per cell from the legend ('?' for others).
inline std::string attr_dump(const tool_picture::picture& p,
                             const std::map<char, uint8_t>& legend) {
  std::string out;
  for (int y = 0; y < p.m_height; ++y) {
    for (int x = 0; x < p.m_width; ++x) {
      char k = '?';
      for (const auto& [letter, attr] : legend)
        if (p.at(x, y) >> 8 == attr)
          k = letter;
      out += k;
    }
    out += "\n";
  }
  return out;
}

} // namespace tyset_test
