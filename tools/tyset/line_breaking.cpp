#include "tyset/line_breaking.h"

#include <algorithm>
#include <cstring>

namespace tyset_tool {

namespace aux_line_breaking {

bool is_letter(uint8_t g) { return hyphenator::is_letter(g); }

// A word of prose: letters, perhaps joined by hyphens or apostrophes,
// between punctuation. Addresses, numbers and code are never hyphenated.
bool plain_word(const atom* w, size_t size) {
  size_t i = 0, j = size;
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
void split_points(const atom* w, size_t size, const hyphenator* h,
                  std::vector<std::pair<size_t, bool>>* points) {
  std::vector<std::pair<size_t, bool>>& out = *points;
  out.clear();
  for (size_t i = 0; i + 1 < size; ++i)
    if (w[i].m_soft_hyphen)
      out.push_back({i + 1, true});
  for (size_t i = 1; i + 1 < size; ++i)
    if (w[i].m_glyph == '-' && !w[i].m_literal && w[i - 1].m_glyph != '-' &&
        w[i + 1].m_glyph != '-')
      out.push_back({i + 1, false});
  if (h && plain_word(w, size)) {
    std::string run;
    for (size_t i = 0; i < size;) {
      if (!is_letter(w[i].m_glyph)) {
        ++i;
        continue;
      }
      size_t j = i;
      run.clear();
      while (j < size && is_letter(w[j].m_glyph))
        run += char(w[j++].m_glyph);
      for (size_t k : h->points(run))
        out.push_back({i + k, true});
      i = j;
    }
  }
  std::sort(out.begin(), out.end());
}

void find_words(const atoms_t& atoms, std::vector<word>* words) {
  std::vector<word>& out = *words;
  out.clear();
  bool open = false, space = false, brk = false;
  atom space_atom{atom::space, ' ', 0};
  for (size_t i = 0; i < atoms.size(); ++i) {
    const atom& a = atoms[i];
    if (a.m_kind == atom::glyph) {
      if (!open) {
        out.emplace_back();
        out.back().m_begin = i;
        out.back().m_space_before = space;
        out.back().m_space = space_atom;
        out.back().m_break_before = brk;
        space = brk = false;
        open = true;
      }
      ++out.back().m_size;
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
}

} // namespace aux_line_breaking

std::vector<word> words_of(const atoms_t& atoms) {
  std::vector<word> out;
  aux_line_breaking::find_words(atoms, &out);
  return out;
}

bool has_words(const atoms_t& atoms) {
  return std::any_of(atoms.begin(), atoms.end(),
                     [](const atom& a) { return a.m_kind == atom::glyph; });
}

const std::vector<line>&
line_breaker::break_lines(const atoms_t& atoms, int width,
                          const hyphenator* hyphenator) {
  // The last text's lines keep their buffers for this one's.
  for (line& l : m_lines)
    m_spare.push_back(std::move(l));
  m_lines.clear();
  // A line holds at most its width and a hyphen: room for that at once,
  // not a few growths a line.
  auto open_line = [&]() {
    if (m_spare.empty()) {
      m_lines.emplace_back();
    } else {
      m_lines.push_back(std::move(m_spare.back()));
      m_spare.pop_back();
    }
    line& l = m_lines.back();
    l.m_cells.clear();
    l.m_gaps.clear();
    l.m_last = false;
    l.m_cells.reserve(size_t(std::max(width, 0)) + 1);
  };
  open_line();
  auto finish = [&](bool last) {
    m_lines.back().m_last = last;
    open_line();
  };
  aux_line_breaking::find_words(atoms, &m_words);
  for (const word& w : m_words) {
    if (w.m_break_before)
      finish(true);
    const atom* cells = atoms.data() + w.m_begin;
    // Break points belong to the whole word, wherever a piece ends.
    bool points_known = false;
    size_t done = 0; // cells of the word already set
    while (done < w.m_size) {
      line& l = m_lines.back();
      size_t left = w.m_size - done;
      bool gap = !l.m_cells.empty() && done == 0 && w.m_space_before;
      int used = int(l.m_cells.size()) + (gap ? 1 : 0);
      size_t take = 0;
      bool hyphen = false;
      if (used + int(left) <= width) {
        take = left;
      } else {
        // The largest piece that fits what is left of the line.
        if (!points_known)
          aux_line_breaking::split_points(cells, w.m_size, hyphenator,
                                          &m_points);
        points_known = true;
        int room = width - used;
        for (auto [at, add] : m_points)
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
      l.m_cells.insert(l.m_cells.end(), cells + done, cells + done + take);
      if (hyphen)
        l.m_cells.push_back({atom::glyph, '-', cells[done + take - 1].m_attr});
      done += take;
      if (done < w.m_size)
        finish(false);
    }
  }
  if (m_lines.back().m_cells.empty() && m_lines.size() > 1 &&
      !m_lines[m_lines.size() - 2].m_last) {
    m_spare.push_back(std::move(m_lines.back()));
    m_lines.pop_back();
  }
  m_lines.back().m_last = true;
  return m_lines;
}

} // namespace tyset_tool
