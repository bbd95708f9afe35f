// The article's source as typed: every character the page cannot show,
// found with its exact place, and the one route by which problems found
// later (at a block, or at a place in the text) reach the result.
#pragma once

#include <cmark-gfm.h>
#include <cstdint>
#include <string>
#include <vector>

#include "common/tool_text.h"
#include "tyset/typeset_types.h"

namespace tyset_tool {

// A break the editor allows inside a word, drawn as a hyphen only there.
const uint32_t c_soft_hyphen = 0x00AD;

bool is_control(uint32_t u);

// "U+2014 (—)": the code point, and the character itself when printable.
std::string describe(uint32_t u);

// What the source scan found: errors, and the warnings that say which
// characters are not set as themselves.
struct scanned_source {
  std::vector<diagnostic> m_errors, m_warnings;
};

// cmark keeps positions for blocks only, so the source itself is the one
// place where a column is known. A typographic character code page 437
// lacks is set as its nearest form (one warning for all of them); any
// other character without a glyph is an error, or, when the article is
// lossy, set as '?' (one warning for all of them).
scanned_source scan_source(const std::string& text, bool lossy);

// The line of a node, or of the nearest block around it that has one.
int line_of(cmark_node* node);

// The place of a node as the editor counts it: line, and column in
// characters (cmark counts bytes); from its nearest placed ancestor when
// it has none of its own, as an address found in text has not.
diagnostic place_of(cmark_node* node, const std::string& source);

// Footnote definitions that nothing refers to: cmark drops them from the
// document, so only the source still shows them. A warning each.
std::vector<diagnostic> unused_footnotes(cmark_node* document,
                                         const std::string& source);

// Collects the errors and warnings of one article.
class reporter {
public:
  // `source_clean`: the scan found nothing, so characters that only an
  // entity or escape produces still need reporting. `source` is the text
  // cmark read, which outlives the reporter.
  reporter(typeset_result* result, bool source_clean, const std::string& source,
           bool lossy)
      : m_result(result), m_source_clean(source_clean), m_lossy(lossy),
        m_source(source) {}

  // An error is placed by its line, as it always was.
  void error(cmark_node* node, const std::string& message) {
    m_result->m_errors.push_back({line_of(node), 0, message});
  }
  // A warning says where exactly the construct that is not drawn as
  // written begins.
  // `columns`: how far into the node the construct begins.
  void warning(cmark_node* node, const std::string& message, int columns = 0) {
    diagnostic d = place_of(node, m_source);
    d.m_column += d.m_line > 0 ? columns : 0;
    d.m_message = message;
    m_result->m_warnings.push_back(d);
  }
  // An error about the file an image names, at the place the name is
  // written (inline nodes carry no exact column).
  void error_at_name(cmark_node* node, const std::string& name,
                     const std::string& message);

  // The glyphs for one character of the article's text: its own, the
  // nearest form of a typographic character code page 437 lacks ("..." for
  // …), or '?' for one without either (an error at the block being set,
  // unless the article is lossy).
  struct glyphs {
    uint8_t m_glyph[tool_text::c_fallback_size_max];
    uint8_t m_count;
  };
  glyphs glyphs_of(uint32_t u);
  // The first of them, where a character takes one cell.
  uint8_t glyph_of(uint32_t u) { return glyphs_of(u).m_glyph[0]; }

  int m_line = 0; // of the block being set, for errors without a node

private:
  typeset_result* m_result;
  bool m_source_clean;
  bool m_lossy;
  const std::string& m_source;
};

} // namespace tyset_tool
