/*
 * Turns the inline nodes below a Markdown node into coloured cells and gathers the addresses of
 * links. inline_setter::set follows the nesting with a stack of colours, while append_text turns a
 * node's text into glyphs through the reporter. Cells go to the last segment of out, which is why
 * out must not be empty. On leaving a link, link_note appends its number; m_links grows from one
 * call of set to the next, so the numbers run on only within one inline_setter.
 */
#include "tyset/inlines.h"

#include <algorithm>

namespace tyset_tool {

namespace aux_inlines {

// The nodes plain_text takes something from. A footnote reference is not among them, so its number
// stays out.
bool is_leaf(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
  case CMARK_NODE_TEXT:
  case CMARK_NODE_CODE:
  case CMARK_NODE_HTML_INLINE:
  case CMARK_NODE_SOFTBREAK:
  case CMARK_NODE_LINEBREAK:
    return true;
  default:
    return false;
  }
}

} // namespace aux_inlines

bool is_extension_node(cmark_node* n, const char* name) {
  return strcmp(cmark_node_get_type_string(n), name) == 0;
}

std::string plain_text(cmark_node* node) {
  std::string s;
  walk_inlines(node, [&](cmark_node* n, bool enter) {
    if (!enter || !aux_inlines::is_leaf(n))
      return true;
    cmark_node_type t = cmark_node_get_type(n);
    // cmark has no literal for a break and returns null, which must not be appended.
    if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK)
      s += ' ';
    else
      s += cmark_node_get_literal(n);
    return true;
  });
  return s;
}

atoms_t inline_setter::atoms_of(const std::string& text, colors c,
                                bool spaces_break) {
  atoms_t out;
  each_char(text.c_str(), [&](uint32_t u) {
    // When spaces_break is false, a space goes to glyphs_of like other characters, so it is no
    // atom::space at which a line could break.
    if (u == ' ' && spaces_break) {
      out.push_back({atom::space, ' ', c.attr()});
      return;
    }
    const reporter::glyphs g = m_report.glyphs_of(u);
    for (uint8_t i = 0; i < g.m_count; ++i)
      out.push_back({atom::glyph, g.m_glyph[i], c.attr()});
  });
  return out;
}

void inline_setter::append_text(const char* s, colors c, bool keep_spaces,
                                std::vector<segment>* out) {
  atoms_t& a = out->back().m_text;
  // At most a cell a byte; grown as push_back would, but once a text.
  size_t most = a.size() + strlen(s);
  if (most > a.capacity())
    a.reserve(std::max(most, 2 * a.capacity()));
  each_char(s, [&](uint32_t u) {
    if (u == c_soft_hyphen) {
      // A soft hyphen takes no cell but marks the glyph before it. At the start of a segment or
      // after a space it is dropped.
      if (!a.empty() && a.back().m_kind == atom::glyph)
        a.back().m_soft_hyphen = true;
    } else if ((u == ' ' || u == '\t' || u == '\n') && !keep_spaces)
      a.push_back({atom::space, ' ', c.attr()});
    else if (u == '\t' || u == '\n')
      a.push_back({atom::glyph, ' ', c.attr()});
    else {
      const reporter::glyphs g = m_report.glyphs_of(u);
      // keep_spaces becomes m_literal, which keeps the hyphenation patterns away from inline code.
      for (uint8_t i = 0; i < g.m_count; ++i)
        a.push_back({atom::glyph, g.m_glyph[i], c.attr(), keep_spaces});
    }
  });
}

void inline_setter::set(cmark_node* parent, colors base,
                        std::vector<segment>* out) {
  // The colours in force, one entry per container entered.
  std::vector<colors> stack{base};
  walk_inlines(parent, [&](cmark_node* n, bool enter) {
    cmark_node_type type = cmark_node_get_type(n);
    if (!enter) {
      // Popped before link_note runs, so that the link's number builds on the colours around the
      // link, not its own.
      stack.pop_back();
      if (type == CMARK_NODE_LINK)
        link_note(n, stack.back(), out);
      return true;
    }
    colors c = stack.back();
    // Leaves get no exit event and push nothing. A container whose exit will be seen must push one
    // entry, changed or not, because that exit pops one.
    switch (type) {
    case CMARK_NODE_TEXT:
      warn_unresolved_notes(n);
      append_text(cmark_node_get_literal(n), c, false, out);
      break;
    case CMARK_NODE_HTML_INLINE:
      if (!m_warned_html)
        m_report.warning(n, "raw HTML is shown as text");
      m_warned_html = true;
      append_text(cmark_node_get_literal(n), c, false, out);
      break;
    case CMARK_NODE_SOFTBREAK:
      out->back().m_text.push_back({atom::space, ' ', c.attr()});
      break;
    case CMARK_NODE_LINEBREAK:
      out->back().m_text.push_back({atom::hard_break, ' ', c.attr()});
      break;
    case CMARK_NODE_CODE:
      // Spaces inside code do not break: it reads as one token.
      append_text(cmark_node_get_literal(n), c.with(m_theme.m_code), true, out);
      break;
    case CMARK_NODE_IMAGE:
      // Its caption is set with the picture, not here.
      out->push_back(segment{{}, n});
      out->push_back(segment{});
      // Returning false skips the picture's exit event as well as its contents, so no colour is
      // pushed for it.
      return false;
    case CMARK_NODE_EMPH:
      stack.push_back(c.with(m_theme.m_emphasis));
      break;
    case CMARK_NODE_STRONG:
      stack.push_back(c.with(m_theme.m_strong));
      break;
    case CMARK_NODE_LINK:
      stack.push_back(c.with(m_theme.m_link));
      break;
    case CMARK_NODE_FOOTNOTE_REFERENCE:
      // cmark numbers the notes in the order they are first referred to;
      // the iterator leaves this node again, as it does a container.
      append_text(("^" + std::string(cmark_node_get_literal(n))).c_str(),
                  c.with(m_theme.m_notes), true, out);
      stack.push_back(c);
      break;
    default:
      stack.push_back(is_extension_node(n, "strikethrough")
                          ? c.with(m_theme.m_strikethrough)
                          : c);
    }
    return true;
  });
}

// [^label] left as text: a footnote reference whose note is missing.
void inline_setter::warn_unresolved_notes(cmark_node* n) {
  std::string text = cmark_node_get_literal(n);
  for (size_t at = text.find("[^"); at != std::string::npos;
       at = text.find("[^", at + 2)) {
    // In "see [^ab]" at is 4 and close is 8. A label that is empty, never closed, or has a blank
    // or another [ before its ] is passed over.
    size_t close = text.find(']', at + 2);
    if (close == std::string::npos || close == at + 2 ||
        text.find_first_of(" \t[", at + 2) < close)
      continue;
    int columns = 0;
    // Counts characters, not bytes, by leaving out UTF-8 continuation bytes: after "é " at is 3
    // but columns is 2.
    for (size_t i = 0; i < at; ++i)
      columns += (uint8_t(text[i]) & 0xC0) != 0x80;
    m_report.warning(n,
                     "footnote " + text.substr(at, close + 1 - at) +
                         " has no note; it is shown as written",
                     columns);
  }
}

// After a link's text: the number of its address in the list at the end.
void inline_setter::link_note(cmark_node* n, colors c,
                              std::vector<segment>* out) {
  std::string url = cmark_node_get_url(n);
  std::string text = plain_text(n);
  // An address shown as itself needs no note.
  if (url.empty() || text == url || "mailto:" + text == url ||
      "http://" + text == url)
    return;
  auto it = std::find_if(m_links.begin(), m_links.end(),
                         [&](const link& l) { return l.m_url == url; });
  if (it == m_links.end()) {
    m_links.push_back({url, line_of(n)});
    // push_back may move the elements, so the iterator is taken anew.
    it = m_links.end() - 1;
  }
  // Index 0 shows as [1], and a repeated address gets its first number again. No space atom comes
  // before the mark, so line breaking counts it as part of the link's last word.
  std::string mark = "[" + std::to_string(it - m_links.begin() + 1) + "]";
  colors mc = c.with(m_theme.m_links);
  for (char ch : mark)
    out->back().m_text.push_back({atom::glyph, uint8_t(ch), mc.attr()});
}

} // namespace tyset_tool
