// The typesetter's vocabulary, shared by its parts: what an article is set
// with, and what setting it gives. The entry point is typeset.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/tool_diagnostic.h"
#include "picture/picture.h"
#include "tyset/figlet.h"
#include "tyset/hyphenate.h"
#include "tyset/theme.h"

namespace tyset_tool {

// A problem found in the article; line and column (from 1, counted in
// characters) are 0 when it belongs to the article as a whole.
using tool_cli::diagnostic;

struct typeset_options {
  theme m_theme;
  // The large letters of the top heading, and the hyphenation patterns;
  // null when the theme does not ask for them.
  const figlet_font* m_heading_font = nullptr;
  const hyphenator* m_hyphenator = nullptr;
  // Imports the picture of ![caption](src) or ![caption](src "width=N"):
  // width is the columns of an ANSI, text or BIN file, 0 for the file's
  // own (its SAUCE record; else an ANSI or text drawing's widest
  // non-blank column, and 160 for BIN). Throws
  // tool_cli::tool_error.
  std::function<tool_picture::picture(const std::string& src, int width)>
      m_load_picture;
  // A character without a glyph or a nearest form is set as '?' (with one
  // warning) rather than failing the article; the theme and the article's
  // front matter may ask for it too.
  bool m_lossy = false;
};

// The most Markdown read for one article: an article the reader can show
// has at most 32768 cells, so this leaves room for any amount of markup
// while keeping a runaway file from taking the machine's memory.
const size_t c_article_size_max = size_t(1) << 20;

struct typeset_result {
  // An article far over the limits keeps only its first rows here.
  tool_picture::picture m_picture;
  std::vector<uint8_t> m_tbm; // empty when there are errors
  std::vector<diagnostic> m_errors, m_warnings;
  // From the article's front matter (see front_matter.h); "" when none.
  std::string m_title, m_byline;
};

} // namespace tyset_tool
