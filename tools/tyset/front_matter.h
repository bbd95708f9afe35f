// The block of facts some editors put at the top of an article: YAML
// between `---` lines, or TOML between `+++` lines. The title and byline
// are for the list of articles, the language for hyphenation;
// nothing of it is drawn on the page.
#pragma once

#include <string>
#include <vector>

#include "tyset/typeset_types.h"

namespace tyset_tool {

struct front_matter {
  std::string m_title, m_byline, m_language; // "" when not given
  // `lossy: true`: characters without a glyph are set as '?'.
  bool m_lossy = false;
  // Lines the block takes, its fences included; 0 when the article has
  // none (a first line of --- that is never closed is a rule).
  int m_lines = 0;
  std::vector<diagnostic> m_errors, m_warnings;
};

// Only simple lines are read: `key: value` (the value perhaps in quotes)
// in YAML, and `key = "value"` through toml++ in TOML. The keys are
// title, byline (or author), language and lossy (true or false); others
// are left alone.
front_matter read_front_matter(const std::string& markdown);

// The article with its front matter's lines emptied, so that Markdown
// starts after it and every line keeps its number.
std::string without_front_matter(const std::string& markdown,
                                 const front_matter& fm);

} // namespace tyset_tool
