/*
 * Turns a font's text into a table of glyphs, each a list of equally wide rows, and joins them
 * into lines of large text. Setting goes start(), then add() for each character, then finish();
 * render() and width_of() go through add() too, so their widths agree. add() moves a glyph left
 * over the rows so far, asking smush() whether two marks may share a column. Hard blanks stay in
 * the rows until finish(), since smush() must tell them from spaces.
 */
#include "tyset/figlet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

#include "picture/picture.h"

namespace tyset_tool {

using tool_cli::tool_error;

namespace aux_figlet {

// parse() refuses a height outside 1 to 32, so a glyph has a row 0 for add() to take its width
// from.
const int c_height_max = 32;
const int c_glyph_width_max = 200;
// The characters every font has, in file order after the header.
const uint32_t c_german[7] = {196, 214, 220, 228, 246, 252, 223};

class line_reader {
public:
  explicit line_reader(const std::string& text) : m_in(text) {}
  bool next(std::string* line) {
    if (!std::getline(m_in, *line))
      return false;
    ++m_number;
    // A carriage return left on the line would be taken by read_glyph() for the end mark, leaving
    // the real marks in the glyph.
    if (!line->empty() && line->back() == '\r')
      line->pop_back();
    return true;
  }
  int number() const { return m_number; }

private:
  std::istringstream m_in;
  int m_number = 0;
};

[[noreturn]] void fail(int line, const std::string& what) {
  throw tool_error("not a usable FIGlet font: line " + std::to_string(line) +
                   ": " + what);
}

// One glyph: `height` lines, each ended by one or more end marks.
bool read_glyph(line_reader* in, int height, std::vector<std::string>* out) {
  out->clear();
  size_t width = 0;
  for (int r = 0; r < height; ++r) {
    std::string line;
    if (!in->next(&line))
      return false;
    if (line.empty())
      fail(in->number(), "a glyph line without its end mark");
    // The mark is whatever character the line ends in, and all its repeats go: "|_|@@" leaves
    // "|_|".
    char mark = line.back();
    while (!line.empty() && line.back() == mark)
      line.pop_back();
    if (line.size() > size_t(c_glyph_width_max))
      fail(in->number(), "a glyph wider than " +
                             std::to_string(c_glyph_width_max) + " characters");
    width = std::max(width, line.size());
    out->push_back(line);
  }
  // add() indexes every row by the width of the first, so short rows are padded with blanks.
  for (std::string& line : *out)
    line.resize(width, ' ');
  return true;
}

bool blank(char c) { return c == ' '; }

} // namespace aux_figlet

figlet_font figlet_font::parse(const std::string& text) {
  using namespace aux_figlet;
  line_reader in(text);
  std::string header;
  if (!in.next(&header) || header.compare(0, 5, "flf2a") != 0 ||
      header.size() < 6)
    throw tool_error("not a FIGlet font (no flf2a signature)");
  figlet_font f;
  // For "flf2a$ 6 5 16 15 11" the hard blank is '$', the height 6, the old layout 15, and 11
  // comment lines follow.
  f.m_hardblank = header[5];
  std::istringstream fields(header.substr(6));
  int height = 0, baseline = 0, max_length = 0, old_layout = 0, comments = 0;
  if (!(fields >> height >> baseline >> max_length >> old_layout >> comments))
    fail(1, "the header lacks its numbers");
  // The full layout, when given, says how glyphs join; else the old one:
  // -1 full width, 0 kerning, above 0 smushing by those rules.
  int direction = 0, full_layout = -1;
  if (fields >> direction >> full_layout && full_layout >= 0) {
    // A full layout of 143 is 128 + 15: smushing by rules 1, 2, 4 and 8. Smushing turns kerning on
    // too, because add() looks for no overlap without m_kern.
    f.m_smush = (full_layout & 128) != 0;
    f.m_kern = f.m_smush || (full_layout & 64) != 0;
    f.m_rules = full_layout & 63;
  } else {
    f.m_kern = old_layout >= 0;
    f.m_smush = old_layout > 0;
    f.m_rules = old_layout > 0 ? old_layout & 63 : 0;
  }
  if (height < 1 || height > c_height_max)
    fail(1, "a height of " + std::to_string(height) + " lines");
  if (comments < 0)
    fail(1, "a negative number of comment lines");
  f.m_height = height;
  std::string line;
  for (int i = 0; i < comments; ++i)
    if (!in.next(&line))
      fail(in.number(), "the file ends in its comments");
  std::vector<std::string> glyph;
  for (uint32_t c = 32; c < 127; ++c) {
    if (!read_glyph(&in, height, &glyph))
      fail(in.number(), "the file ends before the glyph of '" +
                            std::string(1, char(c)) + "'");
    f.m_glyphs[c] = glyph;
  }
  for (uint32_t c : c_german) {
    // Text ending here still gives a font, without the remaining characters; a glyph cut short is
    // dropped.
    if (!read_glyph(&in, height, &glyph))
      return f;
    f.m_glyphs[c] = glyph;
  }
  // Further glyphs carry their code on a line of their own.
  while (in.next(&line)) {
    if (line.empty())
      continue;
    long code = 0;
    try {
      // Base 0 takes decimal, octal and hexadecimal, and text after the number is ignored: "0x00C4
      // A" gives 196.
      code = std::stol(line, nullptr, 0);
    } catch (...) {
      fail(in.number(), "a glyph code that is not a number");
    }
    // Read even for a negative code, so that the next line is a code again and not a glyph row.
    if (!read_glyph(&in, height, &glyph))
      fail(in.number(), "the file ends inside a glyph");
    if (code >= 0)
      f.m_glyphs[uint32_t(code)] = glyph;
  }
  return f;
}

// Two marks meeting in one column: what the font's rules make of them, or
// 0 when they may not share it.
char figlet_font::smush(char left, char right) const {
  using aux_figlet::blank;
  if (blank(left))
    return right;
  if (blank(right))
    return left;
  if (!m_smush)
    return 0;
  const char hb = m_hardblank;
  if (m_rules == 0) { // universal smushing: the later glyph wins
    if (left == hb)
      return right;
    return right == hb ? left : right;
  }
  // A hard blank joins only with another, under bit 32; against a visible mark it refuses the
  // column.
  if (left == hb || right == hb)
    return (m_rules & 32) && left == hb && right == hb ? left : 0;
  if ((m_rules & 1) && left == right)
    return left;
  const std::string borders = "|/\\[]{}()<>";
  if (m_rules & 2) {
    if (left == '_' && borders.find(right) != std::string::npos)
      return right;
    if (right == '_' && borders.find(left) != std::string::npos)
      return left;
  }
  if (m_rules & 4) {
    const char* classes[] = {"|", "/\\", "[]", "{}", "()", "<>"};
    int l = -1, r = -1;
    // The later class wins: '|' is 0 and '/' is 1, so '/' stays. The two halves of a bracket pair
    // share a class, leave l equal to r, and fall through to the rules below.
    for (int k = 0; k < 6; ++k) {
      if (strchr(classes[k], left))
        l = k;
      if (strchr(classes[k], right))
        r = k;
    }
    if (l >= 0 && r >= 0 && l != r)
      return l > r ? left : right;
  }
  if (m_rules & 8) {
    std::string pair{left, right};
    if (pair == "[]" || pair == "][" || pair == "{}" || pair == "}{" ||
        pair == "()" || pair == ")(")
      return '|';
  }
  if (m_rules & 16) {
    if (left == '/' && right == '\\')
      return '|';
    if (left == '\\' && right == '/')
      return 'Y';
    if (left == '>' && right == '<')
      return 'X';
  }
  return 0;
}

figlet_font::setting figlet_font::start() const {
  setting s;
  s.m_rows.resize(static_cast<size_t>(m_height));
  return s;
}

int figlet_font::setting::width() const {
  size_t width = 0;
  for (const std::string& row : m_rows)
    width = std::max(width, row.size());
  return int(width);
}

void figlet_font::add(setting* s, char32_t c) const {
  using aux_figlet::blank;
  std::vector<std::string>& out = s->m_rows;
  const size_t previous_width = s->m_previous_width;
  const std::vector<std::string>& g = m_glyphs.at(c);
  const size_t width = g[0].size(), length = out[0].size();
  // How far the glyph moves left over the rows so far: over the blanks
  // at the end of each row and at the start of its own (kerning), and
  // one column more where the two marks that meet may be smushed. The
  // first glyph loses the blank columns it starts with.
  size_t shift = width;
  if (!m_kern)
    shift = 0;
  for (int r = 0; m_kern && r < m_height; ++r) {
    const std::string& row = out[r];
    size_t trailing = 0, leading = 0;
    while (trailing < row.size() && blank(row[row.size() - 1 - trailing]))
      ++trailing;
    while (leading < width && blank(g[r][leading]))
      ++leading;
    size_t amount = trailing + leading;
    // With the row "a/  " and the glyph row " \__", trailing is 2 and leading 1; under bit 16 the
    // slashes join, so the amount is 4 and, if no other row allows less, the row becomes "a|__".
    // Glyphs one column wide get no extra step, as it could cover them whole.
    if (trailing < row.size() && leading < width && previous_width > 1 &&
        width > 1 && smush(row[row.size() - 1 - trailing], g[r][leading]))
      ++amount;
    // The row with the least room decides. A glyph of plain blanks moves its full width and adds
    // nothing, so a kerned font's space shows only through hard blanks.
    shift = std::min(shift, amount);
  }
  for (int r = 0; r < m_height; ++r) {
    std::string& row = out[r];
    long start = long(length) - long(shift);
    for (size_t k = 0; k < width; ++k) {
      long at = start + long(k);
      if (at < 0)
        continue; // a blank of the glyph, left of everything
      if (size_t(at) < row.size()) {
        char joined = smush(row[size_t(at)], g[r][k]);
        row[size_t(at)] = joined ? joined : g[r][k];
      } else {
        row += g[r][k];
      }
    }
  }
  s->m_previous_width = width;
}

std::vector<std::string> figlet_font::finish(setting s) const {
  size_t width = size_t(s.width());
  std::vector<std::string> out = std::move(s.m_rows);
  for (std::string& row : out) {
    row.resize(width, ' ');
    for (char& ch : row)
      if (ch == m_hardblank)
        ch = ' ';
  }
  return out;
}

std::vector<std::string> figlet_font::render(const std::u32string& text) const {
  setting s = start();
  for (char32_t c : text)
    add(&s, c);
  return finish(std::move(s));
}

// finish() is not needed here: it swaps characters but leaves the width as it is.
int figlet_font::width_of(const std::u32string& text) const {
  setting s = start();
  for (char32_t c : text)
    add(&s, c);
  return s.width();
}

} // namespace tyset_tool
