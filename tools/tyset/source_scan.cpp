#include "tyset/source_scan.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "common/tool_text.h"

namespace tyset_tool {

bool is_control(uint32_t u) { return u < 0x20 || u == 0x7F; }

std::string describe(uint32_t u) { return tool_text::describe_character(u); }

namespace aux_source_scan {

// The characters of one kind that are not set as themselves: how many,
// where the first is, and each one once, for the warning that names them.
struct stand_ins {
  static const size_t c_shown_max = 6;
  size_t m_count = 0;
  int m_line = 0, m_column = 0;
  std::vector<uint32_t> m_seen;

  void add(uint32_t u, int line, int column) {
    if (m_count++ == 0) {
      m_line = line;
      m_column = column;
    }
    // One past the shown ones is enough to say there are more.
    if (m_seen.size() <= c_shown_max &&
        std::find(m_seen.begin(), m_seen.end(), u) == m_seen.end())
      m_seen.push_back(u);
  }

  // "3 characters that code page 437 lacks are set as ...: LIST", the
  // list made by `name` from each character, the first few of them.
  template <typename TName>
  void warn(const char* as_one, const char* as_many, TName name,
            std::vector<diagnostic>* out) const {
    if (m_count == 0)
      return;
    std::string list;
    for (size_t i = 0; i < m_seen.size() && i < c_shown_max; ++i)
      list += (i ? ", " : "") + name(m_seen[i]);
    if (m_seen.size() > c_shown_max)
      list += ", ...";
    out->push_back({m_line, m_column,
                    std::to_string(m_count) +
                        (m_count == 1 ? " character that code page 437 "
                                        "lacks is set as "
                                      : " characters that code page 437 "
                                        "lacks are set as ") +
                        (m_count == 1 ? as_one : as_many) + ": " + list,
                    "", false});
  }
};

} // namespace aux_source_scan

scanned_source scan_source(const std::string& text, bool lossy) {
  using namespace aux_source_scan;
  scanned_source out;
  stand_ins nearest, unknown;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size(), i = 0;
  int line = 1, column = 1;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    i = 3; // a byte order mark is not text
  while (i < n) {
    if (p[i] >= 0x20 && p[i] < 0x7F) { // printable ASCII, most of any text
      ++i;
      ++column;
      continue;
    }
    uint32_t u = 0;
    size_t used = tool_text::decode_utf8(p + i, n - i, &u);
    if (used == 0) {
      out.m_errors.push_back(
          {line, column, "the text is not valid UTF-8 here"});
      used = 1;
    } else if (u == '\n') {
      ++line;
      column = 0;
    } else if (u == '\r') {
      // A lone carriage return ends a line too.
      if (i + 1 >= n || p[i + 1] != '\n') {
        ++line;
        column = 0;
      }
    } else if (u == '\t' || u == c_soft_hyphen) {
      // Spacing, and a place to break a word: neither is drawn as itself.
    } else if (is_control(u) || tool_text::unicode_to_cp437(u) < 0) {
      if (!is_control(u) && tool_text::typographic_fallback(u))
        nearest.add(u, line, column);
      else if (lossy)
        unknown.add(u, line, column);
      else if (is_control(u))
        out.m_errors.push_back(
            {line, column, "control character " + describe(u)});
      else
        out.m_errors.push_back(
            {line, column, describe(u) + " has no glyph in code page 437"});
    }
    i += used;
    ++column;
  }
  nearest.warn(
      "its nearest form", "their nearest forms",
      [](uint32_t u) {
        const std::string f = tool_text::typographic_fallback(u);
        return describe(u) + " as " + (f == " " ? "a space" : f);
      },
      &out.m_warnings);
  unknown.warn("'?'", "'?'", describe, &out.m_warnings);
  return out;
}

int line_of(cmark_node* node) {
  // Inline nodes may have no position; their block has one.
  for (; node; node = cmark_node_parent(node))
    if (int line = cmark_node_get_start_line(node))
      return line;
  return 0;
}

void reporter::error_at_name(cmark_node* node, const std::string& name,
                             const std::string& message) {
  diagnostic d{line_of(node), 0, message};
  size_t line_start = 0;
  for (int l = 1; l < d.m_line && line_start != std::string::npos; ++l)
    if ((line_start = m_source.find('\n', line_start)) != std::string::npos)
      line_start++;
  size_t at = line_start == std::string::npos
                  ? line_start
                  : m_source.find("](" + name, line_start);
  if (d.m_line > 0 && at != std::string::npos) {
    at += 2;
    d.m_line += int(std::count(m_source.begin() + ptrdiff_t(line_start),
                               m_source.begin() + ptrdiff_t(at), '\n'));
    d.m_column = 1;
    for (size_t i = m_source.rfind('\n', at) + 1; i < at; ++i)
      d.m_column += (uint8_t(m_source[i]) & 0xC0) != 0x80;
  }
  m_result->m_errors.push_back(d);
}

diagnostic place_of(cmark_node* node, const std::string& source) {
  for (; node; node = cmark_node_parent(node))
    if (cmark_node_get_start_line(node) > 0)
      break;
  if (!node)
    return {};
  int line = cmark_node_get_start_line(node);
  int byte_column = cmark_node_get_start_column(node);
  // The line's first byte, then its characters up to the column's byte.
  size_t at = 0;
  for (int l = 1; l < line && at < source.size(); ++l) {
    size_t nl = source.find('\n', at);
    at = nl == std::string::npos ? source.size() : nl + 1;
  }
  if (line == 1 && source.compare(0, 3, "\xEF\xBB\xBF") == 0)
    at += 3; // the byte order mark is no column
  int column = 0;
  for (size_t i = at, end = std::min(source.size(), at + size_t(byte_column));
       i < end; ++i)
    if ((uint8_t(source[i]) & 0xC0) != 0x80)
      ++column;
  return {line, std::max(column, 1), ""};
}

std::vector<diagnostic> unused_footnotes(cmark_node* document,
                                         const std::string& source) {
  // The lines where no definition can start: those of code and HTML, and
  // those where a definition cmark kept starts.
  std::vector<std::pair<int, int>> taken;
  cmark_iter* it = cmark_iter_new(document);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    cmark_node_type t = cmark_node_get_type(n);
    if (ev == CMARK_EVENT_ENTER &&
        (t == CMARK_NODE_CODE_BLOCK || t == CMARK_NODE_HTML_BLOCK ||
         t == CMARK_NODE_FOOTNOTE_DEFINITION))
      taken.push_back(
          {cmark_node_get_start_line(n), t == CMARK_NODE_FOOTNOTE_DEFINITION
                                             ? cmark_node_get_start_line(n)
                                             : cmark_node_get_end_line(n)});
  }
  cmark_iter_free(it);
  std::vector<diagnostic> out;
  int line = 1;
  for (size_t at = 0; at < source.size(); ++line) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos)
      end = source.size();
    size_t i = at;
    while (i < end && i - at < 3 && source[i] == ' ')
      ++i;
    size_t close = source.find("]:", i);
    bool definition = source.compare(i, 2, "[^") == 0 && close < end &&
                      close > i + 2 &&
                      source.find_first_of(" \t]", i + 2) == close;
    bool is_taken = false;
    for (auto [first, last] : taken)
      is_taken = is_taken || (line >= first && line <= last);
    if (definition && !is_taken)
      out.push_back({line, int(i - at) + 1,
                     "footnote " + source.substr(i, close + 1 - i) +
                         " is never referred to; it is left out"});
    at = end + 1;
  }
  return out;
}

reporter::glyphs reporter::glyphs_of(uint32_t u) {
  glyphs out{{'?'}, 1};
  int g = is_control(u) ? -1 : tool_text::unicode_to_cp437(u);
  if (g >= 0) {
    out.m_glyph[0] = uint8_t(g);
    return out;
  }
  if (const char* f =
          is_control(u) ? nullptr : tool_text::typographic_fallback(u)) {
    out.m_count = 0;
    for (; *f; ++f) {
      assert(out.m_count < tool_text::c_fallback_size_max);
      out.m_glyph[out.m_count++] = uint8_t(*f);
    }
    return out;
  }
  // The source scan has placed every character typed as itself; one that
  // only an entity or escape produces is reported here, at its block,
  // unless the scan already failed the article or the article is lossy.
  if (m_source_clean && !m_lossy)
    m_result->m_errors.push_back({m_line, 0,
                                  "an entity gives " + describe(u) +
                                      ", which has no glyph in code page 437"});
  return out;
}

} // namespace tyset_tool
