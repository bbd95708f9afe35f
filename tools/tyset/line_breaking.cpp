#include "line_breaking.h"

#include <algorithm>
#include <cstring>

namespace tyset_tool {

namespace aux_line_breaking {

bool is_letter(uint8_t g) { return hyphenator::is_letter(g); }

// A word of prose: letters, perhaps joined by hyphens or apostrophes,
// between punctuation. Addresses, numbers and code are never hyphenated.
bool plain_word(const atoms_t& w) {
  size_t i = 0, j = w.size();
  while (i < j && w[i].m_glyph && strchr("\"'([", w[i].m_glyph))
    ++i;
  while (j > i && w[j - 1].m_glyph && strchr(".,;:!?\"')]", w[j - 1].m_glyph))
    --j;
  if (i == j)
    return false;
  for (size_t k = i; k < j; ++k) {
    if (w[k].m_literal)
      return false;
    bool joiner =
        (w[k].m_glyph == '-' || w[k].m_glyph == '\'') && k > i && k + 1 < j;
    if (!is_letter(w[k].m_glyph) && !joiner)
      return false;
  }
  return true;
}

// The places a word may be broken, each with whether a hyphen is added
// there: at a soft hyphen, after a hyphen it already has, and where the
// patterns allow.
std::vector<std::pair<size_t, bool>> split_points(const atoms_t& w,
                                                  const hyphenator* h) {
  std::vector<std::pair<size_t, bool>> out;
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i].m_soft_hyphen)
      out.push_back({i + 1, true});
  for (size_t i = 1; i + 1 < w.size(); ++i)
    if (w[i].m_glyph == '-' && !w[i].m_literal && w[i - 1].m_glyph != '-' &&
        w[i + 1].m_glyph != '-')
      out.push_back({i + 1, false});
  if (h && plain_word(w)) {
    for (size_t i = 0; i < w.size();) {
      if (!is_letter(w[i].m_glyph)) {
        ++i;
        continue;
      }
      size_t j = i;
      std::string run;
      while (j < w.size() && is_letter(w[j].m_glyph))
        run += char(w[j++].m_glyph);
      for (size_t k : h->points(run))
        out.push_back({i + k, true});
      i = j;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace aux_line_breaking

std::vector<word> words_of(const atoms_t& atoms) {
  std::vector<word> out;
  bool open = false, space = false, brk = false;
  atom space_atom{atom::space, ' ', 0};
  for (const atom& a : atoms) {
    if (a.m_kind == atom::glyph) {
      if (!open) {
        out.emplace_back();
        out.back().m_space_before = space;
        out.back().m_space = space_atom;
        out.back().m_break_before = brk;
        space = brk = false;
        open = true;
      }
      out.back().m_cells.push_back(a);
    } else if (a.m_kind == atom::space) {
      if (!space)
        space_atom = a;
      space = true;
      open = false;
    } else {
      brk = true;
      space = false;
      open = false;
    }
  }
  return out;
}

std::vector<line> break_lines(const atoms_t& atoms, int width,
                              const hyphenator* hyphenator) {
  std::vector<line> lines(1);
  auto finish = [&](bool last) {
    lines.back().m_last = last;
    lines.emplace_back();
  };
  for (const word& w : words_of(atoms)) {
    if (w.m_break_before)
      finish(true);
    const atoms_t& cells = w.m_cells;
    // Break points belong to the whole word, wherever a piece ends.
    std::vector<std::pair<size_t, bool>> points;
    bool points_known = false;
    size_t done = 0; // cells of the word already set
    while (done < cells.size()) {
      line& l = lines.back();
      size_t left = cells.size() - done;
      bool gap = !l.m_cells.empty() && done == 0 && w.m_space_before;
      int used = int(l.m_cells.size()) + (gap ? 1 : 0);
      size_t take = 0;
      bool hyphen = false;
      if (used + int(left) <= width) {
        take = left;
      } else {
        // The largest piece that fits what is left of the line.
        if (!points_known)
          points = aux_line_breaking::split_points(cells, hyphenator);
        points_known = true;
        int room = width - used;
        for (auto [at, add] : points)
          if (at > done && int(at - done) + (add ? 1 : 0) <= room)
            take = at - done, hyphen = add;
        if (take == 0 && !l.m_cells.empty()) {
          finish(false);
          continue;
        }
        if (take == 0) // longer than a whole line, and nowhere to break
          take = size_t(width);
      }
      if (gap) {
        l.m_gaps.push_back(l.m_cells.size());
        l.m_cells.push_back(w.m_space);
      }
      l.m_cells.insert(l.m_cells.end(), cells.begin() + long(done),
                       cells.begin() + long(done + take));
      if (hyphen)
        l.m_cells.push_back({atom::glyph, '-', cells[done + take - 1].m_attr});
      done += take;
      if (done < cells.size())
        finish(false);
    }
  }
  if (lines.back().m_cells.empty() && lines.size() > 1 &&
      !lines[lines.size() - 2].m_last)
    lines.pop_back();
  lines.back().m_last = true;
  return lines;
}

} // namespace tyset_tool
