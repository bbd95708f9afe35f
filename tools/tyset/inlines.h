// Inline Markdown (text, emphasis, code, links) turned into atoms: one
// coloured cell each, before the text is broken into lines.
#pragma once

#include <cmark-gfm.h>
#include <cstring>
#include <string>
#include <vector>

#include "common/tool_text.h"
#include "tyset/source_scan.h"
#include "tyset/theme.h"

namespace tyset_tool {

// One cell of inline text before it is broken into lines.
struct atom {
  enum kind_t : uint8_t { glyph, space, hard_break };
  kind_t m_kind;
  uint8_t m_glyph;
  uint8_t m_attr;
  bool m_literal = false;     // inline code: kept as written
  bool m_soft_hyphen = false; // the word may break after this cell
};
typedef std::vector<atom> atoms_t;

struct colors {
  int m_fg, m_bg;
  colors with(const style& s) const {
    return {s.m_fg >= 0 ? s.m_fg : m_fg, s.m_bg >= 0 ? s.m_bg : m_bg};
  }
  uint8_t attr() const { return uint8_t(m_fg | m_bg << 4); }
};

// A run of inline text, or a picture that stands between two runs.
struct segment {
  atoms_t m_text;
  cmark_node* m_image = nullptr;
};

// Walks the inline content below a node without recursion, so that text
// nested a hundred thousand emphases deep cannot exhaust the stack: f sees
// every node once on entry, and containers again on exit.
template <typename TFunc> void walk_inlines(cmark_node* root, TFunc f) {
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    if (n == root)
      continue;
    // f returns false to skip what lies inside an entered node.
    if (!f(n, ev == CMARK_EVENT_ENTER) && ev == CMARK_EVENT_ENTER)
      cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
  }
  cmark_iter_free(it);
}

// Calls f with each code point of a UTF-8 text (U+FFFD for a bad byte).
template <typename TFunc> void each_char(const char* s, TFunc f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  size_t n = strlen(s), i = 0;
  while (i < n) {
    uint32_t u = 0xFFFD;
    size_t used = tool_text::decode_utf8(p + i, n - i, &u);
    f(u);
    i += used ? used : 1;
  }
}

// The extensions' node types are numbered as they are registered, and
// Debian ships no header naming them: a node is known by its type's name
// ("table", "table_row", "table_header", "table_cell", "strikethrough",
// and "tasklist" for a task's list item).
bool is_extension_node(cmark_node* n, const char* name);

// The text below a node, breaks as spaces and markup dropped.
std::string plain_text(cmark_node* node);

// The article's inline text, with the addresses of its links gathered for
// the list at the end.
class inline_setter {
public:
  inline_setter(const theme& th, reporter& report)
      : m_theme(th), m_report(report) {}

  // The inlines below `parent` appended to out, which holds at least one
  // segment; a picture opens a segment of its own and one after it.
  void set(cmark_node* parent, colors base, std::vector<segment>* out);

  // Plain text as atoms in one colour; spaces may break.
  atoms_t atoms_of(const std::string& text, colors c, bool spaces_break);

  struct link {
    std::string m_url;
    int m_line;
  };
  const std::vector<link>& links() const { return m_links; }

private:
  void append_text(const char* s, colors c, bool keep_spaces,
                   std::vector<segment>* out);
  void link_note(cmark_node* n, colors c, std::vector<segment>* out);
  void warn_unresolved_notes(cmark_node* n);

  const theme& m_theme;
  reporter& m_report;
  bool m_warned_html = false;
  std::vector<link> m_links;
};

} // namespace tyset_tool
