// What the typesetter's fuzz targets check, on arbitrary Markdown whose
// first byte picks the page: whatever the text, typesetting ends with
// errors or with an image the reader accepts, as wide as the page and with
// no transparent cell.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>

#include "picture/tbm_codec.h"
#include "tyset/typeset.h"

namespace tyset_fuzz {

// Two rows per glyph, so that large headings wrap and kern.
inline const tyset_tool::figlet_font& heading_font() {
  static const tyset_tool::figlet_font font = [] {
    std::string f = "flf2a$ 2 2 4 0 0\n$@\n$@@\n";
    for (int c = 33; c < 127; ++c)
      f += std::string(1, char(c == '@' ? '#' : c)) + " @\n @@\n";
    return tyset_tool::figlet_font::parse(f);
  }();
  return font;
}

inline const tyset_tool::hyphenator* patterns() {
  static std::unique_ptr<tyset_tool::hyphenator> h = [] {
    std::unique_ptr<tyset_tool::hyphenator> p;
    if (std::ifstream(tyset_tool::c_hyphen_dictionary))
      p.reset(new tyset_tool::hyphenator());
    return p;
  }();
  return h.get();
}

inline void check_typeset(const uint8_t* data, size_t size) {
  if (size == 0)
    return;
  uint8_t mode = data[0];
  // Made once and set for each input: building a theme allocates, and
  // under the sanitizer an allocation costs as much as setting a line.
  static tyset_tool::typeset_options o;
  o.m_theme.m_width = mode & 1 ? 20 : 80;
  o.m_theme.m_margin_left = o.m_theme.m_margin_right = mode & 1 ? 1 : 3;
  o.m_theme.m_justify = mode & 2;
  o.m_heading_font = mode & 4 ? &heading_font() : nullptr;
  o.m_hyphenator = mode & 8 ? patterns() : nullptr;
  o.m_load_picture = [](const std::string& src, int) {
    if (src.size() % 3 == 0)
      throw tool_cli::tool_error("no such picture");
    // Up to 30 columns, wider than the narrow page.
    tool_picture::picture p(int(src.size() % 31) + 1, 2, 0x1F41);
    p.at(0, 0) = tool_picture::c_clear;
    return p;
  };
  tyset_tool::typeset_result r = tyset_tool::typeset(
      std::string(reinterpret_cast<const char*>(data + 1), size - 1), o);
  if (!r.m_errors.empty())
    return;
  const tool_picture::picture& p = r.m_picture;
  if (p.m_width != o.m_theme.m_width || p.m_height < 1 ||
      p.area() != p.m_cells.size() || p.clear_count() != 0 ||
      !tool_picture::reader_accepts_tbm(r.m_tbm.data(), r.m_tbm.size()))
    abort();
}

} // namespace tyset_fuzz
