// Inline atoms broken into lines of a given width: between words where
// possible, inside a word at a soft hyphen, a hyphen of its own or where
// the hyphenation patterns allow, and at the margin when nothing else fits.
#pragma once

#include <utility>
#include <vector>

#include "tyset/hyphenate.h"
#include "tyset/inlines.h"

namespace tyset_tool {

// A word: glyphs that stay together unless the word must be broken, the
// m_size atoms from m_begin of the text it was found in.
struct word {
  size_t m_begin = 0, m_size = 0;
  bool m_space_before = false;
  atom m_space{atom::space, ' ', 0};
  bool m_break_before = false;
};

struct line {
  atoms_t m_cells;
  std::vector<size_t> m_gaps; // indices of the spaces between words
  bool m_last = false;        // ends the paragraph or a forced break
};

std::vector<word> words_of(const atoms_t& atoms);
// True when the text has a word: a glyph, not only spaces and breaks.
bool has_words(const atoms_t& atoms);

// Breaks texts into lines, keeping its buffers from one text to the next:
// an article's paragraphs are broken one after another, and allocating
// each line afresh cost more than the breaking.
class line_breaker {
public:
  // At least one line; `hyphenator` may be null. The lines last until the
  // next call.
  const std::vector<line>& break_lines(const atoms_t& atoms, int width,
                                       const hyphenator* hyphenator);

private:
  std::vector<line> m_lines, m_spare;
  std::vector<word> m_words;
  std::vector<std::pair<size_t, bool>> m_points;
};

} // namespace tyset_tool
