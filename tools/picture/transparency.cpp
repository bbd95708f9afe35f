/*
 * Turns a --transparent SPEC into patterns and clears the cells that match one of them.
 * parse_transparent_spec does all the refusing, so matches can rely on each side being -1 or 0 to
 * 255.
 */
#include "picture/transparency.h"

#include <cctype>

namespace tool_picture {

namespace {

int parse_side(const std::string& s, const std::string& item) {
  if (s == "*")
    return -1;
  // Checked before stoi, which would also take a sign, a space or a single digit.
  if (s.size() == 2 && isxdigit((unsigned char)s[0]) &&
      isxdigit((unsigned char)s[1]))
    return std::stoi(s, nullptr, 16);
  throw tool_error("--transparent: '" + item +
                   "' is not CHAR:ATTR with two hex digits or * each");
}

} // namespace

bool cell_pattern::matches(cell_t c) const {
  // A cell that is already clear matches nothing, not even *:*, so it is not counted again.
  if (c == c_clear)
    return false;
  return (m_char < 0 || int(c & 0xFF) == m_char) &&
         (m_attr < 0 || int((c >> 8) & 0xFF) == m_attr);
}

std::vector<cell_pattern> parse_transparent_spec(const std::string& spec) {
  std::vector<cell_pattern> out;
  size_t start = 0;
  for (;;) {
    size_t comma = spec.find(',', start);
    // With no comma left the count is huge and substr stops at the end. An empty item, as after
    // the comma in "20:07,", has no colon and is refused.
    std::string item = spec.substr(start, comma - start);
    size_t colon = item.find(':');
    if (colon == std::string::npos)
      throw tool_error("--transparent: '" + item +
                       "' is not CHAR:ATTR with two hex digits or * each");
    cell_pattern p;
    p.m_char = parse_side(item.substr(0, colon), item);
    p.m_attr = parse_side(item.substr(colon + 1), item);
    out.push_back(p);
    if (comma == std::string::npos)
      return out;
    start = comma + 1;
  }
}

size_t make_transparent(picture* p, const std::vector<cell_pattern>& patterns) {
  size_t n = 0;
  for (cell_t& c : p->m_cells)
    for (const cell_pattern& pat : patterns)
      if (pat.matches(c)) {
        c = c_clear;
        ++n;
        break;
      }
  return n;
}

} // namespace tool_picture
