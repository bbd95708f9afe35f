#include "typeset.h"

#include <algorithm>
#include <cmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "iff.h"
#include "tbm.h"
#include "tbm_codec.h"
#include "tool_text.h"

namespace tyset_tool {

using tool_cli::tool_error;
using tool_picture::c_clear;
using tool_picture::cell_t;
using tool_picture::picture;

namespace aux_typeset {

const int c_box_width_min = 8; // narrower than this, nesting has gone wrong
const int c_tab_stop = 4;
// A break the editor allows inside a word, drawn as a hyphen only there.
const uint32_t c_soft_hyphen = 0x00AD;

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

// Where a block is set: its columns and the colours of its plain text.
struct box {
  int m_x, m_width;
  colors m_colors;
  int m_list_depth;
};

// A word: glyphs that stay together unless the word must be broken.
struct word {
  atoms_t m_cells;
  bool m_space_before = false;
  atom m_space{atom::space, ' ', 0};
  bool m_break_before = false;
};

struct line {
  atoms_t m_cells;
  std::vector<size_t> m_gaps; // indices of the spaces between words
  bool m_last = false;        // ends the paragraph or a forced break
};

// Typographic characters that editors type and code page 437 lacks, with
// what to write instead.
const char* suggestion_for(uint32_t u) {
  switch (u) {
  case 0x2018:
  case 0x2019:
  case 0x201A:
  case 0x2032:
    return "; write ' instead";
  case 0x201C:
  case 0x201D:
  case 0x201E:
  case 0x2033:
    return "; write \" instead";
  case 0x2010:
  case 0x2011:
  case 0x2012:
  case 0x2013:
  case 0x2014:
  case 0x2015:
  case 0x2212:
    return "; write - instead";
  case 0x2026:
    return "; write ... instead";
  default:
    return "";
  }
}

std::string describe(uint32_t u) {
  char hex[16];
  snprintf(hex, sizeof hex, "U+%04X", unsigned(u));
  std::string s = hex;
  if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) {
    s += " (";
    // Shown as UTF-8 so that the editor sees which character it is.
    tool_text::append_utf8(u, &s);
    s += ")";
  }
  return s;
}

bool is_control(uint32_t u) { return u < 0x20 || u == 0x7F; }

// Every character of the source that the page cannot show, with its exact
// place: cmark keeps positions for blocks only, so the source itself is
// the one place where a column is known.
std::vector<diagnostic> scan_source(const std::string& text) {
  std::vector<diagnostic> out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size(), i = 0;
  int line = 1, column = 1;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    i = 3; // a byte order mark is not text
  while (i < n) {
    uint32_t u = 0;
    size_t used = tool_text::decode_utf8(p + i, n - i, &u);
    if (used == 0) {
      out.push_back({line, column, "the text is not valid UTF-8 here"});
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
    } else if (is_control(u)) {
      out.push_back({line, column, "control character " + describe(u)});
    } else if (tool_text::unicode_to_cp437(u) < 0) {
      out.push_back(
          {line, column,
           describe(u) + " has no glyph in code page 437" + suggestion_for(u)});
    }
    i += used;
    ++column;
  }
  return out;
}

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

std::string plain_text(cmark_node* node) {
  std::string s;
  walk_inlines(node, [&](cmark_node* n, bool enter) {
    if (!enter || !is_leaf(n))
      return true;
    cmark_node_type t = cmark_node_get_type(n);
    if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK)
      s += ' ';
    else
      s += cmark_node_get_literal(n);
    return true;
  });
  return s;
}

class typesetter {
public:
  typesetter(const std::string& markdown, const typeset_options& options,
             typeset_result* result, bool source_clean)
      : m_markdown(markdown), m_options(options), m_theme(options.m_theme),
        m_result(result), m_source_clean(source_clean) {
    m_page_colors = {m_theme.m_text.m_fg, m_theme.m_text.m_bg};
    m_blank = cell_t(' ' | m_page_colors.attr() << 8);
  }

  void run(cmark_node* document) {
    for (int i = 0; i < m_theme.m_margin_top; ++i)
      add_row();
    box page{m_theme.m_margin_left,
             m_theme.m_width - m_theme.m_margin_left - m_theme.m_margin_right,
             m_page_colors, 0};
    blocks(document, page, m_theme.m_block_gap);
    links(page);
    for (int i = 0; i < m_theme.m_margin_bottom; ++i)
      add_row();
    if (m_height == 0)
      add_row();
    picture& p = m_result->m_picture;
    p.m_width = m_theme.m_width;
    p.m_height = std::min(m_height, m_rows_kept);
    p.m_cells = std::move(m_cells);
    p.m_format = "Markdown";
  }

  int height() const { return m_height; }

private:
  // --- the page --------------------------------------------------------

  // Rows past what any valid article has are counted, not kept, so that
  // a huge article costs no more memory than the largest valid one.
  int add_row() {
    if (m_height < m_rows_kept)
      m_cells.resize(m_cells.size() + size_t(m_theme.m_width), m_blank);
    ++m_height;
    fill(m_band_x, m_height - 1, m_band_width, m_band_cell);
    return m_height - 1;
  }
  void put(int x, int y, cell_t c) {
    if (x >= 0 && x < m_theme.m_width && y >= 0 && y < m_rows_kept &&
        y < m_height)
      m_cells[size_t(y) * m_theme.m_width + x] = c;
  }
  static cell_t cell(uint8_t glyph, uint8_t attr) {
    return cell_t(glyph | attr << 8);
  }
  void fill(int x, int y, int width, cell_t c) {
    for (int i = 0; i < width; ++i)
      put(x + i, y, c);
  }

  void error(cmark_node* node, const std::string& message) {
    m_result->m_errors.push_back({line_of(node), 0, message});
  }
  void warning(cmark_node* node, const std::string& message) {
    m_result->m_warnings.push_back({line_of(node), 0, message});
  }
  // An error about the file an image names, at the place the name is
  // written (inline nodes carry no exact column).
  void error_at_name(cmark_node* node, const std::string& name,
                     const std::string& message) {
    diagnostic d{line_of(node), 0, message};
    size_t line_start = 0;
    for (int l = 1; l < d.m_line && line_start != std::string::npos; ++l)
      if ((line_start = m_markdown.find('\n', line_start)) != std::string::npos)
        line_start++;
    size_t at = line_start == std::string::npos
                    ? line_start
                    : m_markdown.find("](" + name, line_start);
    if (d.m_line > 0 && at != std::string::npos) {
      at += 2;
      d.m_line += int(std::count(m_markdown.begin() + ptrdiff_t(line_start),
                                 m_markdown.begin() + ptrdiff_t(at), '\n'));
      d.m_column = 1;
      for (size_t i = m_markdown.rfind('\n', at) + 1; i < at; ++i)
        d.m_column += (uint8_t(m_markdown[i]) & 0xC0) != 0x80;
    }
    m_result->m_errors.push_back(d);
  }
  static int line_of(cmark_node* node) {
    // Inline nodes may have no position; their block has one.
    for (; node; node = cmark_node_parent(node))
      if (int line = cmark_node_get_start_line(node))
        return line;
    return 0;
  }

  // The glyph for one character of the article's text.
  uint8_t glyph_of(uint32_t u) {
    int g = is_control(u) ? -1 : tool_text::unicode_to_cp437(u);
    if (g >= 0)
      return uint8_t(g);
    // The source scan has placed every character typed as itself; one
    // that only an entity or escape produces is reported here, at its
    // block, unless the scan already failed the article.
    if (m_source_clean)
      m_result->m_errors.push_back(
          {m_line, 0,
           "an entity gives " + describe(u) +
               ", which has no glyph in code page 437" + suggestion_for(u)});
    return '?';
  }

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

  // --- inline text -----------------------------------------------------

  struct segment {
    atoms_t m_text;
    cmark_node* m_image = nullptr; // a picture instead of text
  };

  void append_text(const char* s, colors c, bool keep_spaces,
                   std::vector<segment>* out) {
    atoms_t& a = out->back().m_text;
    each_char(s, [&](uint32_t u) {
      if (u == c_soft_hyphen) {
        if (!a.empty() && a.back().m_kind == atom::glyph)
          a.back().m_soft_hyphen = true;
      } else if ((u == ' ' || u == '\t' || u == '\n') && !keep_spaces)
        a.push_back({atom::space, ' ', c.attr()});
      else if (u == '\t' || u == '\n')
        a.push_back({atom::glyph, ' ', c.attr()});
      else
        a.push_back({atom::glyph, glyph_of(u), c.attr(), keep_spaces});
    });
  }

  void inlines(cmark_node* parent, colors base, std::vector<segment>* out) {
    // The colours in force, one entry per container entered.
    std::vector<colors> stack{base};
    walk_inlines(parent, [&](cmark_node* n, bool enter) {
      cmark_node_type type = cmark_node_get_type(n);
      if (!enter) {
        stack.pop_back();
        if (type == CMARK_NODE_LINK)
          link_note(n, stack.back(), out);
        return true;
      }
      colors c = stack.back();
      switch (type) {
      case CMARK_NODE_TEXT:
        append_text(cmark_node_get_literal(n), c, false, out);
        break;
      case CMARK_NODE_HTML_INLINE:
        if (!m_warned_html)
          warning(n, "raw HTML is shown as text");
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
        append_text(cmark_node_get_literal(n), c.with(m_theme.m_code), true,
                    out);
        break;
      case CMARK_NODE_IMAGE:
        // Its caption is set with the picture, not here.
        out->push_back(segment{{}, n});
        out->push_back(segment{});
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
      default:
        stack.push_back(c);
      }
      return true;
    });
  }

  // After a link's text: the number of its address in the list at the end.
  void link_note(cmark_node* n, colors c, std::vector<segment>* out) {
    std::string url = cmark_node_get_url(n);
    std::string text = plain_text(n);
    // An address shown as itself needs no note.
    if (url.empty() || text == url || "mailto:" + text == url)
      return;
    auto it = std::find(m_urls.begin(), m_urls.end(), url);
    if (it == m_urls.end()) {
      m_urls.push_back(url);
      m_url_lines.push_back(line_of(n));
      it = m_urls.end() - 1;
    }
    std::string mark = "[" + std::to_string(it - m_urls.begin() + 1) + "]";
    colors mc = c.with(m_theme.m_links);
    for (char ch : mark)
      out->back().m_text.push_back({atom::glyph, uint8_t(ch), mc.attr()});
  }

  // --- breaking text into lines ----------------------------------------

  static std::vector<word> words_of(const atoms_t& atoms) {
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

  static bool is_letter(uint8_t g) {
    return (g >= 'a' && g <= 'z') || (g >= 'A' && g <= 'Z');
  }

  // A word of prose: letters, perhaps joined by hyphens or apostrophes,
  // between punctuation. Addresses, numbers and code are never hyphenated.
  static bool plain_word(const atoms_t& w) {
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
  std::vector<std::pair<size_t, bool>> split_points(const atoms_t& w) const {
    std::vector<std::pair<size_t, bool>> out;
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i].m_soft_hyphen)
        out.push_back({i + 1, true});
    for (size_t i = 1; i + 1 < w.size(); ++i)
      if (w[i].m_glyph == '-' && !w[i].m_literal && w[i - 1].m_glyph != '-' &&
          w[i + 1].m_glyph != '-')
        out.push_back({i + 1, false});
    if (m_options.m_hyphenator && plain_word(w)) {
      for (size_t i = 0; i < w.size();) {
        if (!is_letter(w[i].m_glyph)) {
          ++i;
          continue;
        }
        size_t j = i;
        std::string run;
        while (j < w.size() && is_letter(w[j].m_glyph))
          run += char(w[j++].m_glyph);
        for (size_t k : m_options.m_hyphenator->points(run))
          out.push_back({i + k, true});
        i = j;
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<line> break_lines(const atoms_t& atoms, int width) const {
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
            points = split_points(cells);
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
          l.m_cells.push_back(
              {atom::glyph, '-', cells[done + take - 1].m_attr});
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

  // Sets text in the box, one row per line; returns the widest line.
  int set_text(const atoms_t& atoms, const box& b, alignment align,
               bool justify) {
    int widest = 0;
    for (const line& l : break_lines(atoms, b.m_width)) {
      int y = add_row();
      int width = int(l.m_cells.size());
      widest = std::max(widest, width);
      int x = b.m_x;
      if (align == alignment::center)
        x += (b.m_width - width) / 2;
      int extra =
          justify && !l.m_last && !l.m_gaps.empty() ? b.m_width - width : 0;
      size_t gap = 0;
      for (size_t i = 0; i < l.m_cells.size(); ++i) {
        const atom& a = l.m_cells[i];
        put(x++, y, cell(a.m_glyph, a.m_attr));
        if (extra > 0 && gap < l.m_gaps.size() && l.m_gaps[gap] == i) {
          // The first gaps take the odd spaces left over.
          size_t n = l.m_gaps.size();
          int more = extra / int(n) + (gap < size_t(extra) % n ? 1 : 0);
          for (int k = 0; k < more; ++k)
            put(x++, y, cell(' ', a.m_attr));
          ++gap;
        }
      }
    }
    return widest;
  }

  // --- blocks ----------------------------------------------------------

  void blocks(cmark_node* parent, const box& b, int gap) {
    bool first = true;
    for (cmark_node* n = cmark_node_first_child(parent); n;
         n = cmark_node_next(n)) {
      if (!first)
        for (int i = 0; i < gap; ++i)
          add_row();
      first = false;
      block(n, b);
    }
  }

  void block(cmark_node* n, const box& b) {
    m_line = line_of(n);
    if (b.m_width < c_box_width_min) {
      error(n, "lists and quotes are nested too deeply to fit the page");
      return;
    }
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH:
      paragraph(n, b);
      break;
    case CMARK_NODE_HEADING:
      heading(n, b);
      break;
    case CMARK_NODE_CODE_BLOCK:
      code_block(cmark_node_get_literal(n),
                 b.m_colors.with(m_theme.m_code_block), b);
      break;
    case CMARK_NODE_HTML_BLOCK:
      warning(n, "raw HTML is shown as text");
      code_block(cmark_node_get_literal(n), b.m_colors, b);
      break;
    case CMARK_NODE_THEMATIC_BREAK: {
      int y = add_row();
      fill(b.m_x, y, b.m_width,
           cell(m_theme.m_rule_glyph, b.m_colors.with(m_theme.m_rule).attr()));
      break;
    }
    case CMARK_NODE_BLOCK_QUOTE:
      quote(n, b);
      break;
    case CMARK_NODE_LIST:
      list(n, b);
      break;
    default:
      blocks(n, b, m_theme.m_block_gap);
    }
  }

  void paragraph(cmark_node* n, const box& b) {
    std::vector<segment> segments(1);
    inlines(n, b.m_colors, &segments);
    bool first = true;
    for (const segment& s : segments) {
      if (!s.m_image && words_of(s.m_text).empty())
        continue;
      if (!first)
        for (int i = 0; i < m_theme.m_block_gap; ++i)
          add_row();
      first = false;
      if (s.m_image)
        image(s.m_image, b);
      else
        set_text(s.m_text, b, alignment::left, m_theme.m_justify);
    }
  }

  void heading(cmark_node* n, const box& b) {
    int level = cmark_node_get_heading_level(n);
    const heading_style& h = m_theme.m_heading[std::min(level, 3) - 1];
    colors c = b.m_colors.with(h.m_style);
    int widest = 0;
    if (h.m_band) {
      // The heading's rows take its background from edge to edge.
      m_band_x = b.m_x;
      m_band_width = b.m_width;
      m_band_cell = cell(' ', c.attr());
    }
    if (!(level == 1 && m_options.m_heading_font &&
          large_heading(n, b, h, c, &widest))) {
      std::vector<segment> segments(1);
      inlines(n, c, &segments);
      for (const segment& s : segments) {
        if (s.m_image)
          error(s.m_image, "a picture cannot stand in a heading");
        else if (!words_of(s.m_text).empty() || segments.size() == 1)
          widest = std::max(widest, set_text(s.m_text, b, h.m_align, false));
      }
    }
    m_band_width = 0;
    if (h.m_underline) {
      // Under a band the line stands on the page, not on the band's colour.
      colors under = h.m_band ? b.m_colors : c;
      int y = add_row();
      int x = b.m_x +
              (h.m_align == alignment::center ? (b.m_width - widest) / 2 : 0);
      fill(x, y, widest,
           cell(h.m_underline, under.with(h.m_underline_style).attr()));
    }
  }

  // The heading in the theme's FIGlet font, a line of large letters per
  // group of words that fits; false (and plain letters) when it cannot be.
  bool large_heading(cmark_node* n, const box& b, const heading_style& h,
                     colors c, int* widest) {
    const figlet_font& font = *m_options.m_heading_font;
    std::u32string text;
    bool drawable = true;
    each_char(plain_text(n).c_str(), [&](uint32_t u) {
      drawable = drawable && font.has(u);
      text += char32_t(u);
    });
    if (!drawable) {
      warning(n, "the heading font lacks some of the heading's characters; "
                 "it is set in plain letters");
      return false;
    }
    std::vector<std::u32string> lines;
    std::u32string current, word_text;
    auto flush_word = [&]() -> bool {
      if (word_text.empty())
        return true;
      std::u32string joined =
          current.empty() ? word_text : current + U' ' + word_text;
      if (font.width_of(joined) <= b.m_width) {
        current = joined;
      } else if (!current.empty() && font.width_of(word_text) <= b.m_width) {
        lines.push_back(current);
        current = word_text;
      } else {
        return false;
      }
      word_text.clear();
      return true;
    };
    for (char32_t u : text + U' ') {
      if (u == U' ') {
        if (!flush_word()) {
          warning(n, "a word of the heading is too wide for its font; it is "
                     "set in plain letters");
          return false;
        }
      } else {
        word_text += u;
      }
    }
    if (!current.empty())
      lines.push_back(current);
    for (const std::u32string& l : lines) {
      std::vector<std::string> rows = font.render(l);
      int width = int(rows[0].size());
      *widest = std::max(*widest, width);
      int x = b.m_x +
              (h.m_align == alignment::center ? (b.m_width - width) / 2 : 0);
      for (const std::string& r : rows) {
        int y = add_row();
        for (int i = 0; i < width; ++i) {
          uint8_t ch = uint8_t(r[i]);
          if (ch == ' ')
            continue;
          uint8_t g = h.m_font_fill ? h.m_font_fill : glyph_of(ch);
          put(x + i, y, cell(g, c.attr()));
        }
      }
    }
    return true;
  }

  // Code keeps its lines and spaces; a line too long for the box goes on
  // in the next row. One column of the background pads either side.
  void code_block(const char* literal, colors c, const box& b) {
    std::vector<atoms_t> lines(1);
    each_char(literal, [&](uint32_t u) {
      if (u == '\n') {
        lines.emplace_back();
      } else if (u == '\t') {
        do
          lines.back().push_back({atom::glyph, ' ', c.attr()});
        while (lines.back().size() % c_tab_stop != 0);
      } else if (u != '\r') {
        lines.back().push_back({atom::glyph, glyph_of(u), c.attr()});
      }
    });
    if (lines.size() > 1 && lines.back().empty())
      lines.pop_back();
    int inner = b.m_width - 2;
    cell_t bg = cell(' ', c.attr());
    for (const atoms_t& l : lines) {
      size_t i = 0;
      do {
        int y = add_row();
        fill(b.m_x, y, b.m_width, bg);
        for (int x = 0; x < inner && i < l.size(); ++x, ++i)
          put(b.m_x + 1 + x, y, cell(l[i].m_glyph, l[i].m_attr));
      } while (i < l.size());
    }
  }

  void quote(cmark_node* n, const box& b) {
    int top = m_height;
    colors c = b.m_colors.with(m_theme.m_quote);
    blocks(n, box{b.m_x + 2, b.m_width - 2, c, b.m_list_depth},
           m_theme.m_block_gap);
    cell_t bar = cell(m_theme.m_quote_bar_glyph,
                      b.m_colors.with(m_theme.m_quote_bar).attr());
    for (int y = top; y < m_height; ++y)
      put(b.m_x, y, bar);
  }

  void list(cmark_node* n, const box& b) {
    bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
    int gap = cmark_node_get_list_tight(n) ? 0 : m_theme.m_block_gap;
    int number = ordered ? cmark_node_get_list_start(n) : 0;
    int items = 0;
    for (cmark_node* i = cmark_node_first_child(n); i; i = cmark_node_next(i))
      ++items;
    char delim = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ')' : '.';
    int mark_width =
        ordered ? int(std::to_string(number + items - 1).size()) + 2 : 2;
    const std::vector<uint8_t>& bullets = m_theme.m_bullets;
    uint8_t bullet = bullets[size_t(b.m_list_depth) % bullets.size()];
    uint8_t mark_attr = b.m_colors.with(m_theme.m_bullet).attr();
    box inner{b.m_x + mark_width, b.m_width - mark_width, b.m_colors,
              b.m_list_depth + 1};
    bool first = true;
    for (cmark_node* item = cmark_node_first_child(n); item;
         item = cmark_node_next(item), ++number) {
      if (!first)
        for (int k = 0; k < gap; ++k)
          add_row();
      first = false;
      int top = m_height;
      m_line = line_of(item);
      if (inner.m_width < c_box_width_min) {
        error(item, "lists and quotes are nested too deeply to fit the page");
        continue;
      }
      blocks(item, inner, gap);
      if (m_height == top)
        add_row();
      if (ordered) {
        std::string mark = std::to_string(number) + delim;
        int x = b.m_x + mark_width - 1 - int(mark.size());
        for (char ch : mark)
          put(x++, top, cell(uint8_t(ch), mark_attr));
      } else {
        put(b.m_x, top, cell(bullet, mark_attr));
      }
    }
  }

  void image(cmark_node* n, const box& b) {
    std::string src = cmark_node_get_url(n);
    // The title may say how wide a picture without a SAUCE record is.
    std::string title = cmark_node_get_title(n);
    int width = 0;
    if (!title.empty()) {
      char rest = 0;
      if (sscanf(title.c_str(), "width=%d%c", &width, &rest) != 1 ||
          width < 1 || width > m_theme.m_width) {
        error(n, "picture " + src + ": its title \"" + title +
                     "\" is not width=N, the picture's columns (1 to " +
                     std::to_string(m_theme.m_width) + ")");
        return;
      }
    }
    // A picture shown twice is read once.
    std::string key = src + "#" + std::to_string(width);
    auto known = m_pictures.find(key);
    if (known == m_pictures.end()) {
      picture loaded;
      try {
        if (src.empty())
          throw tool_error("has no file name");
        if (src.find("://") != std::string::npos)
          throw tool_error("is not a local file");
        if (!m_options.m_load_picture)
          throw tool_error("cannot be loaded here");
        loaded = m_options.m_load_picture(src, width);
      } catch (const tool_error& e) {
        error_at_name(n, src, "picture " + src + ": " + e.what());
        return;
      }
      tool_picture::add_display_warnings(&loaded);
      for (const std::string& w : loaded.m_warnings)
        warning(n, "picture " + src + ": " + w);
      known = m_pictures.emplace(key, std::move(loaded)).first;
    }
    const picture& p = known->second;
    if (p.m_width > m_theme.m_width) {
      error(n, "picture " + src + " is " + std::to_string(p.m_width) +
                   " columns wide; the page has " +
                   std::to_string(m_theme.m_width));
      return;
    }
    // Centred in its box, or on the page when the box is too narrow.
    int x = p.m_width <= b.m_width ? b.m_x + (b.m_width - p.m_width) / 2
                                   : (m_theme.m_width - p.m_width) / 2;
    for (int y = 0; y < p.m_height; ++y) {
      int row = add_row();
      for (int i = 0; i < p.m_width; ++i) {
        cell_t c = p.at(i, y);
        // The viewer shows an article over nothing: a transparent cell
        // becomes the page.
        put(x + i, row, c == c_clear ? m_blank : c);
      }
    }
    std::vector<segment> caption(1);
    colors cc = b.m_colors.with(m_theme.m_caption);
    inlines(n, cc, &caption);
    bool said = false;
    for (const segment& s : caption)
      said |= !s.m_image && !words_of(s.m_text).empty();
    // In this field the credit line is part of the work: without a caption
    // of its own, a picture is captioned by its SAUCE record.
    if (!said)
      caption = {segment()};
    if (!said && p.m_sauce.has_credits())
      append_text(
          tool_text::cp437_text_to_utf8(tool_picture::credit_line(p.m_sauce))
              .c_str(),
          cc, false, &caption);
    for (const segment& s : caption)
      if (!s.m_image && !words_of(s.m_text).empty())
        set_text(s.m_text, b, alignment::center, false);
  }

  // The addresses of the article's links, numbered as in the text.
  void links(const box& b) {
    if (m_urls.empty())
      return;
    for (int i = 0; i < m_theme.m_block_gap; ++i)
      add_row();
    colors tc = b.m_colors.with(m_theme.m_links_title_style);
    atoms_t title;
    each_char(m_theme.m_links_title.c_str(), [&](uint32_t u) {
      title.push_back(
          {u == ' ' ? atom::space : atom::glyph, glyph_of(u), tc.attr()});
    });
    if (!title.empty())
      set_text(title, b, alignment::left, false);
    int mark_width = int(std::to_string(m_urls.size()).size()) + 3;
    colors lc = b.m_colors.with(m_theme.m_links);
    for (size_t i = 0; i < m_urls.size(); ++i) {
      m_line = m_url_lines[i];
      atoms_t url;
      each_char(m_urls[i].c_str(), [&](uint32_t u) {
        url.push_back({atom::glyph, glyph_of(u), lc.attr()});
      });
      int top = m_height;
      set_text(url, box{b.m_x + mark_width, b.m_width - mark_width, lc, 0},
               alignment::left, false);
      std::string mark = "[" + std::to_string(i + 1) + "]";
      int x = b.m_x + mark_width - 1 - int(mark.size());
      for (char ch : mark)
        put(x++, top, cell(uint8_t(ch), lc.attr()));
    }
  }

  const std::string& m_markdown;
  const typeset_options& m_options;
  const theme& m_theme;
  typeset_result* m_result;
  bool m_source_clean;
  colors m_page_colors;
  cell_t m_blank;
  std::vector<cell_t> m_cells;
  int m_band_x = 0, m_band_width = 0; // a heading's band on new rows
  cell_t m_band_cell = 0;
  int m_height = 0;
  const int m_rows_kept =
      int(tbm_aux::s_tbm_area_max / size_t(m_theme.m_width)) + 1;
  int m_line = 0; // of the block being set, for errors without a node
  bool m_warned_html = false;
  std::map<std::string, picture> m_pictures; // by name and width
  std::vector<std::string> m_urls;
  std::vector<int> m_url_lines;
};

std::string shape_of(const picture& p, int height) {
  return std::to_string(p.m_width) + " x " + std::to_string(height);
}

// The reader's limits on one picture, with how far the article is over.
// `height` is the whole article's, which may be more than the picture kept.
// False when the article has more cells than a picture holds.
bool check_area(const picture& p, int height, std::vector<diagnostic>* errors) {
  const size_t area_max = tbm_aux::s_tbm_area_max;
  const size_t area = size_t(p.m_width) * size_t(height);
  const std::string shape = shape_of(p, height);
  if (area > area_max) {
    size_t over = area - area_max;
    size_t rows = (over + size_t(p.m_width) - 1) / size_t(p.m_width);
    errors->push_back(
        {0, 0,
         "the article is " + shape + " cells, " + std::to_string(area) +
             " cells: " + std::to_string(over) + " cells (" +
             std::to_string(rows) + (rows == 1 ? " row" : " rows") +
             ") over the limit of " + std::to_string(area_max) +
             "; split it into parts"});
    return false;
  }
  return true;
}

// How far the compressed article is over what a picture's data holds.
void check_data_size(const picture& p, int height,
                     std::vector<diagnostic>* errors) {
  const size_t data_max = iff::c_data_size_max;
  const std::string shape = shape_of(p, height);
  size_t data = tool_picture::xbin_tbm_size(p) - sizeof(iff_header);
  size_t plain = sizeof(tbm_header) + 2 * p.area();
  data = std::min(data, plain);
  if (data > data_max)
    errors->push_back(
        {0, 0,
         "the article is " + shape + " cells, which compress to " +
             std::to_string(data) + " bytes of data: " +
             std::to_string(data - data_max) + " bytes over the limit of " +
             std::to_string(data_max) + "; split it into parts"});
}

struct cmark_deleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

} // namespace aux_typeset

typeset_result typeset(const std::string& markdown,
                       const typeset_options& options) {
  using namespace aux_typeset;
  typeset_result result;
  result.m_errors = scan_source(markdown);
  std::unique_ptr<cmark_node, cmark_deleter> document(cmark_parse_document(
      markdown.data(), markdown.size(), CMARK_OPT_VALIDATE_UTF8));
  if (!document) {
    result.m_errors.push_back({0, 0, "out of memory"});
    return result;
  }
  typesetter t(markdown, options, &result, result.m_errors.empty());
  t.run(document.get());
  if (!result.m_errors.empty())
    return result;
  if (!check_area(result.m_picture, t.height(), &result.m_errors))
    return result;
  // Encoded once: only a picture the encoder refuses is measured again, to
  // say by how much it is over.
  try {
    result.m_tbm = tool_picture::encode_tbm(result.m_picture,
                                            tool_picture::tbm_layout::smallest);
  } catch (const tool_error& e) {
    check_data_size(result.m_picture, t.height(), &result.m_errors);
    if (result.m_errors.empty())
      result.m_errors.push_back({0, 0, e.what()});
  }
  return result;
}

} // namespace tyset_tool
