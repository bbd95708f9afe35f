/*
 * Walks an article's cmark tree and sets its blocks from top to bottom in a grid of character
 * cells. Each block gets a box, the columns, colours and list depth it may use, and a container
 * passes a narrower box to its children. New rows come at the bottom, so a container remembers the
 * height, sets its contents, and then writes its bar or mark into the rows they took. The order in
 * run() matters: blocks() gathers the footnotes it meets and m_inlines the links, so the notes
 * follow the text and the links follow the notes, whose text may hold links too.
 */
#include "tyset/block_layout.h"

#include <algorithm>
#include <cmark-gfm-core-extensions.h>
#include <cstdio>

#include "common/tool_text.h"
#include "tyset/table_layout.h"

namespace tyset_tool {

using tool_cli::tool_error;
using tool_picture::c_clear;
using tool_picture::cell_t;
using tool_picture::picture;

namespace aux_block_layout {

const int c_box_width_min = 8; // narrower than this, nesting has gone wrong
const int c_tab_stop = 4;

} // namespace aux_block_layout

using namespace aux_block_layout;

// The grid's blank cell is a space in the page's colours, so m_page_colors has to be set before
// m_grid is built.
block_layout::block_layout(const typeset_options& options, reporter& report)
    : m_options(options), m_theme(options.m_theme), m_report(report),
      m_inlines(m_theme, report), m_page_colors{m_theme.m_text.m_fg,
                                                m_theme.m_text.m_bg},
      m_grid(m_theme.m_width, cell_grid::cell(' ', m_page_colors.attr())) {}

void block_layout::run(cmark_node* document, picture* out) {
  for (int i = 0; i < m_theme.m_margin_top; ++i)
    m_grid.add_row();
  // With a page of 80 columns and margins of 2 and 2 the box starts at column 2 and is 76 wide.
  box page{m_theme.m_margin_left,
           m_theme.m_width - m_theme.m_margin_left - m_theme.m_margin_right,
           m_page_colors, 0};
  blocks(document, page, m_theme.m_block_gap);
  notes(page);
  links(page);
  for (int i = 0; i < m_theme.m_margin_bottom; ++i)
    m_grid.add_row();
  // An empty article without margins still gives a picture one row high.
  if (m_grid.height() == 0)
    m_grid.add_row();
  out->m_width = m_theme.m_width;
  // The grid can count more rows than it keeps; the picture's height has to agree with the cells
  // handed over.
  out->m_height = std::min(m_grid.height(), m_grid.rows_kept());
  out->m_cells = m_grid.take_cells();
  out->m_format = "Markdown";
}

// Adds one row per broken line and returns the widest line's width, which heading() uses for the
// length of its underline.
int block_layout::set_text(const atoms_t& atoms, const box& b, alignment align,
                           bool justify) {
  int widest = 0;
  for (const line& l :
       m_breaker.break_lines(atoms, b.m_width, m_options.m_hyphenator))
    widest = std::max(widest, set_line(l, b.m_x, b.m_width, m_grid.add_row(),
                                       align, justify));
  return widest;
}

// Sets one line in row y, within room columns from x, and returns its width without the spaces
// that justifying adds. Centring 8 cells in 11 leaves 1 column on the left and 2 on the right.
int block_layout::set_line(const line& l, int x, int room, int y,
                           alignment align, bool justify) {
  int width = int(l.m_cells.size());
  if (align == alignment::center)
    x += (room - width) / 2;
  else if (align == alignment::right)
    x += room - width;
  // A paragraph's last line keeps its natural width, and so does a line without a gap to widen.
  int extra = justify && !l.m_last && !l.m_gaps.empty() ? room - width : 0;
  size_t gap = 0;
  for (size_t i = 0; i < l.m_cells.size(); ++i) {
    const atom& a = l.m_cells[i];
    m_grid.put(x++, y, cell_grid::cell(a.m_glyph, a.m_attr));
    if (extra > 0 && gap < l.m_gaps.size() && l.m_gaps[gap] == i) {
      // The first gaps take the odd spaces left over.
      size_t n = l.m_gaps.size();
      // m_gaps holds the cells after which spaces may be added, in rising order. With 5 extra
      // columns and 3 gaps each gets 5 / 3 = 1, and the first 5 % 3 = 2 get one more: 2, 2 and 1.
      // The added spaces take the gap's own attribute, so a coloured run has no holes.
      int more = extra / int(n) + (gap < size_t(extra) % n ? 1 : 0);
      for (int k = 0; k < more; ++k)
        m_grid.put(x++, y, cell_grid::cell(' ', a.m_attr));
      ++gap;
    }
  }
  return width;
}

void block_layout::blocks(cmark_node* parent, const box& b, int gap) {
  bool first = true;
  for (cmark_node* n = cmark_node_first_child(parent); n;
       n = cmark_node_next(n)) {
    // Skipped before first is looked at, so a note leaves no blank rows where it stood.
    if (cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_DEFINITION) {
      // cmark has moved every note to the end, in the order of its number.
      m_notes.push_back(n);
      continue;
    }
    // The gap goes before a block and not after it, so a container does not end in blank rows that
    // its parent's gap would add to.
    if (!first)
      for (int i = 0; i < gap; ++i)
        m_grid.add_row();
    first = false;
    block(n, b);
  }
}

void block_layout::block(cmark_node* n, const box& b) {
  // Glyph lookups further down pass the reporter a character and no node, so the line is left here
  // for them.
  m_report.m_line = line_of(n);
  // Each quote or list takes columns from its children's box; stopping here keeps the widths below
  // from reaching zero or less.
  if (b.m_width < c_box_width_min) {
    m_report.error(n, "lists and quotes are nested too deeply to fit the page");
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
    code_block(cmark_node_get_literal(n), b.m_colors.with(m_theme.m_code_block),
               b);
    break;
  case CMARK_NODE_HTML_BLOCK:
    m_report.warning(n, "raw HTML is shown as text");
    code_block(cmark_node_get_literal(n), b.m_colors, b);
    break;
  case CMARK_NODE_THEMATIC_BREAK: {
    int y = m_grid.add_row();
    m_grid.fill(b.m_x, y, b.m_width,
                cell_grid::cell(m_theme.m_rule_glyph,
                                b.m_colors.with(m_theme.m_rule).attr()));
    break;
  }
  case CMARK_NODE_BLOCK_QUOTE:
    quote(n, b);
    break;
  case CMARK_NODE_LIST:
    list(n, b);
    break;
  default:
    // The table extension gets its node type when it is registered, so it cannot be a case label.
    // Any other node is treated as a plain container: its children are set in the same box.
    if (is_extension_node(n, "table"))
      table(n, b);
    else
      blocks(n, b, m_theme.m_block_gap);
  }
}

void block_layout::paragraph(cmark_node* n, const box& b) {
  // m_inlines cuts the paragraph at its pictures, into segments that hold either text or an image.
  // Text, picture, text thus becomes three blocks, with the theme's gap between them.
  std::vector<segment> segments(1);
  m_inlines.set(n, b.m_colors, &segments);
  bool first = true;
  for (const segment& s : segments) {
    // Text with no words, such as the space between two pictures, would otherwise take a gap of
    // its own.
    if (!s.m_image && !has_words(s.m_text))
      continue;
    if (!first)
      for (int i = 0; i < m_theme.m_block_gap; ++i)
        m_grid.add_row();
    first = false;
    if (s.m_image)
      image(s.m_image, b);
    else
      set_text(s.m_text, b, alignment::left, m_theme.m_justify);
  }
}

void block_layout::heading(cmark_node* n, const box& b) {
  int level = cmark_node_get_heading_level(n);
  // The theme has styles for three levels; levels 4 to 6 use the third, at index 2.
  const heading_style& h = m_theme.m_heading[std::min(level, 3) - 1];
  colors c = b.m_colors.with(h.m_style);
  int widest = 0;
  if (h.m_band) {
    // The heading's rows take its background from edge to edge.
    m_grid.lay_band(b.m_x, b.m_width, cell_grid::cell(' ', c.attr()));
  }
  // large_heading adds no row before it is sure to succeed, so after a false the plain letters
  // start on an untouched grid.
  if (!(level == 1 && m_options.m_heading_font &&
        large_heading(n, b, h, c, &widest))) {
    std::vector<segment> segments(1);
    m_inlines.set(n, c, &segments);
    for (const segment& s : segments) {
      if (s.m_image)
        m_report.error(s.m_image, "a picture cannot stand in a heading");
      else if (has_words(s.m_text) || segments.size() == 1)
        widest = std::max(widest, set_text(s.m_text, b, h.m_align, false));
    }
  }
  // Both kinds of letters stand in the band; it is lifted before the underline's row is added, or
  // that row would take its colour too.
  m_grid.lift_band();
  if (h.m_underline) {
    // Under a band the line stands on the page, not on the band's colour.
    colors under = h.m_band ? b.m_colors : c;
    int y = m_grid.add_row();
    int x =
        b.m_x + (h.m_align == alignment::center ? (b.m_width - widest) / 2 : 0);
    m_grid.fill(
        x, y, widest,
        cell_grid::cell(h.m_underline, under.with(h.m_underline_style).attr()));
  }
}

// The heading in the theme's FIGlet font, a line of large letters per
// group of words that fits; false (and plain letters) when it cannot be.
bool block_layout::large_heading(cmark_node* n, const box& b,
                                 const heading_style& h, colors c,
                                 int* widest) {
  const figlet_font& font = *m_options.m_heading_font;
  std::u32string text;
  bool drawable = true;
  // Collects the heading as characters the font can draw. One that the font lacks and that has no
  // fallback clears drawable, and then the whole heading goes to plain letters, so the two kinds
  // are not mixed.
  each_char(plain_text(n).c_str(), [&](uint32_t u) {
    // Typographic characters as in plain letters, where the font lacks them.
    const char* f = font.has(u) ? nullptr : tool_text::typographic_fallback(u);
    // f is null when the font has the character, and also when no fallback exists; in the second
    // case has() is false and drawable falls.
    if (!f) {
      drawable = drawable && font.has(u);
      text += char32_t(u);
    }
    for (; f && *f; ++f) {
      drawable = drawable && font.has(uint8_t(*f));
      text += char32_t(uint8_t(*f));
    }
  });
  if (!drawable) {
    m_report.warning(n,
                     "the heading font lacks some of the heading's characters; "
                     "it is set in plain letters");
    return false;
  }
  // Each line set as it grows, a word at a time.
  std::vector<std::vector<std::string>> lines;
  figlet_font::setting current = font.start();
  bool line_empty = true;
  std::u32string word_text;
  // Adds the gathered word to the line, or starts a new line with it; false means that the word
  // fits on no line.
  auto flush_word = [&]() -> bool {
    if (word_text.empty())
      return true;
    // FIGlet letters may move together when joined, so widths cannot simply be added up: the word
    // is set on a copy of the line, and the copy is measured.
    figlet_font::setting joined = current;
    if (!line_empty)
      font.add(&joined, U' ');
    for (char32_t u : word_text)
      font.add(&joined, u);
    if (joined.width() <= b.m_width) {
      // In a box of 76, a word that would take the line to 90 columns but is 40 wide alone closes
      // the line and opens the next. One that is 80 wide alone is refused.
      current = std::move(joined);
    } else if (!line_empty && font.width_of(word_text) <= b.m_width) {
      lines.push_back(font.finish(std::move(current)));
      current = font.start();
      for (char32_t u : word_text)
        font.add(&current, u);
    } else {
      return false;
    }
    line_empty = false;
    word_text.clear();
    return true;
  };
  // The space put at the end flushes the last word. Spaces in a row flush an empty word, which
  // does nothing.
  for (char32_t u : text + U' ') {
    if (u == U' ') {
      if (!flush_word()) {
        m_report.warning(
            n, "a word of the heading is too wide for its font; it is "
               "set in plain letters");
        return false;
      }
    } else {
      word_text += u;
    }
  }
  if (!line_empty)
    lines.push_back(font.finish(std::move(current)));
  // Only now is the grid touched. The rows of a line must be equally long: the first gives the
  // width, and the others are read up to it.
  for (const std::vector<std::string>& rows : lines) {
    int width = int(rows[0].size());
    *widest = std::max(*widest, width);
    int x =
        b.m_x + (h.m_align == alignment::center ? (b.m_width - width) / 2 : 0);
    for (const std::string& r : rows) {
      int y = m_grid.add_row();
      for (int i = 0; i < width; ++i) {
        uint8_t ch = uint8_t(r[i]);
        // Blanks are left out, so the band or the page shows between the strokes.
        if (ch == ' ')
          continue;
        // A fill of 0 keeps the font's own characters; any other value draws every stroke with
        // that glyph.
        uint8_t g = h.m_font_fill ? h.m_font_fill : m_report.glyph_of(ch);
        m_grid.put(x + i, y, cell_grid::cell(g, c.attr()));
      }
    }
  }
  return true;
}

// Code keeps its lines and spaces; a line too long for the box goes on
// in the next row. One column of the background pads either side.
void block_layout::code_block(const char* literal, colors c, const box& b) {
  // block() refuses boxes under 8 columns, so inner is at least 6. At 0 the loop in set would
  // never get through a line with text.
  int inner = b.m_width - 2;
  cell_t bg = cell_grid::cell(' ', c.attr());
  // Each line is set as soon as it ends, in one buffer for the block.
  atoms_t l;
  auto set = [&]() {
    size_t i = 0;
    // The body runs at least once, so an empty line of code keeps its row. With 6 inner columns a
    // line of 14 characters takes rows of 6, 6 and 2.
    do {
      int y = m_grid.add_row();
      m_grid.fill(b.m_x, y, b.m_width, bg);
      for (int x = 0; x < inner && i < l.size(); ++x, ++i)
        m_grid.put(b.m_x + 1 + x, y,
                   cell_grid::cell(l[i].m_glyph, l[i].m_attr));
    } while (i < l.size());
    l.clear();
  };
  // Tells an empty block, which still gets one row, from one whose last line was already set at
  // its newline: "a\nb\n" and "a\nb" both give two rows.
  bool set_any = false;
  each_char(literal, [&](uint32_t u) {
    if (u == '\n') {
      set();
      set_any = true;
    } else if (u == '\t') {
      // A tab gives at least one space and stops at the next multiple of 4, counted from the start
      // of the line of code and not of the wrapped row: 5 cells grow to 8, and 4 also to 8.
      do
        l.push_back({atom::glyph, ' ', c.attr()});
      while (l.size() % c_tab_stop != 0);
    } else if (u != '\r') {
      // One character may need several glyphs. Carriage returns are dropped, so lines that end in
      // CR LF look like the others.
      const reporter::glyphs g = m_report.glyphs_of(u);
      for (uint8_t i = 0; i < g.m_count; ++i)
        l.push_back({atom::glyph, g.m_glyph[i], c.attr()});
    }
  });
  // The newline that ends the last line opens no line of its own.
  if (!set_any || !l.empty())
    set();
}

void block_layout::quote(cmark_node* n, const box& b) {
  int top = m_grid.height();
  colors c = b.m_colors.with(m_theme.m_quote);
  // The bar and a blank column take 2 columns. The list depth passes unchanged, so a list in a
  // quote goes on with the next bullet.
  blocks(n, box{b.m_x + 2, b.m_width - 2, c, b.m_list_depth},
         m_theme.m_block_gap);
  cell_t bar = cell_grid::cell(m_theme.m_quote_bar_glyph,
                               b.m_colors.with(m_theme.m_quote_bar).attr());
  // Drawn last, when the number of rows is known, and through the gaps between the blocks as well,
  // so the bar is unbroken.
  for (int y = top; y < m_grid.height(); ++y)
    m_grid.put(b.m_x, y, bar);
}

void block_layout::list(cmark_node* n, const box& b) {
  bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
  int gap = cmark_node_get_list_tight(n) ? 0 : m_theme.m_block_gap;
  int number = ordered ? cmark_node_get_list_start(n) : 0;
  int items = 0;
  // Counted beforehand because the widest number, the last one, decides where every item's text
  // starts.
  for (cmark_node* i = cmark_node_first_child(n); i; i = cmark_node_next(i))
    ++items;
  char delim = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ')' : '.';
  bool tasks = false;
  for (cmark_node* i = cmark_node_first_child(n); i; i = cmark_node_next(i))
    tasks = tasks || is_extension_node(i, "tasklist");
  // Digits, delimiter and a space: a list of 5 items from 8 ends at 12, so its marks take 2 + 2 =
  // 4 columns. A bullet and its space take 2.
  int mark_width =
      ordered ? int(std::to_string(number + items - 1).size()) + 2 : 2;
  // A task's box takes the bullet's place, or follows the number.
  const int c_task_width = 4; // "[√] "
  // In an ordered list this is also the column just after the number's space; the numbers are set
  // back from it even when there are no tasks.
  int task_x = ordered ? b.m_x + mark_width : b.m_x;
  // One task makes room for a box in front of every item, so that all the texts line up.
  if (tasks)
    mark_width = ordered ? mark_width + c_task_width : c_task_width;
  const std::vector<uint8_t>& bullets = m_theme.m_bullets;
  // The bullets repeat with depth: of 3 bullets, depth 4 uses index 1. The theme must give at
  // least one, or the remainder divides by zero.
  uint8_t bullet = bullets[size_t(b.m_list_depth) % bullets.size()];
  uint8_t mark_attr = b.m_colors.with(m_theme.m_bullet).attr();
  box inner{b.m_x + mark_width, b.m_width - mark_width, b.m_colors,
            b.m_list_depth + 1};
  bool first = true;
  // The number moves on with the item in the loop's header, so an item skipped by continue still
  // uses up its number.
  for (cmark_node* item = cmark_node_first_child(n); item;
       item = cmark_node_next(item), ++number) {
    if (!first)
      for (int k = 0; k < gap; ++k)
        m_grid.add_row();
    first = false;
    int top = m_grid.height();
    m_report.m_line = line_of(item);
    // Caught here once per item; blocks() would repeat the error for each block in it.
    if (inner.m_width < c_box_width_min) {
      m_report.error(item,
                     "lists and quotes are nested too deeply to fit the page");
      continue;
    }
    blocks(item, inner, gap);
    // An item without content still needs a row, as its mark is written at top.
    if (m_grid.height() == top)
      m_grid.add_row();
    bool task = is_extension_node(item, "tasklist");
    if (task) {
      bool done = cmark_gfm_extensions_get_tasklist_item_checked(item);
      uint8_t box_glyphs[3] = {
          '[', done ? m_theme.m_task_done_glyph : uint8_t(' '), ']'};
      for (int k = 0; k < 3; ++k)
        m_grid.put(task_x + k, top, cell_grid::cell(box_glyphs[k], mark_attr));
    }
    if (ordered) {
      std::string mark = std::to_string(number) + delim;
      // Sets the numbers flush right with one space after them: in a column of 4, "8." starts at
      // offset 1 and "12." at 0.
      int x = task_x - 1 - int(mark.size());
      for (char ch : mark)
        m_grid.put(x++, top, cell_grid::cell(uint8_t(ch), mark_attr));
    } else if (!task) {
      m_grid.put(b.m_x, top, cell_grid::cell(bullet, mark_attr));
    }
  }
}

void block_layout::image(cmark_node* n, const box& b) {
  std::string src = cmark_node_get_url(n);
  // The title may say how wide a picture without a SAUCE record is.
  std::string title = cmark_node_get_title(n);
  // 0 stands for a width that was not given, and is passed on to the loader as such.
  int width = 0;
  if (!title.empty()) {
    char rest = 0;
    // The extra %c catches anything after the number: "width=80" converts one item and passes,
    // "width=80px" converts two and is refused.
    if (sscanf(title.c_str(), "width=%d%c", &width, &rest) != 1 || width < 1 ||
        width > m_theme.m_width) {
      m_report.error(n, "picture " + src + ": its title \"" + title +
                            "\" is not width=N, the picture's columns (1 to " +
                            std::to_string(m_theme.m_width) + ")");
      return;
    }
  }
  // A picture shown twice is read once.
  std::string key = src + "#" + std::to_string(width);
  // The width is part of the key, since one file read at two widths gives two pictures. A failed
  // load is not kept, so each use of it is reported, while the warnings below come with the first
  // load alone.
  auto known = m_pictures.find(key);
  if (known == m_pictures.end()) {
    picture loaded;
    // The checks throw the same type as the loader, so one handler words all the messages.
    // Returning from it lets the rest of the article be set and its other faults be found.
    try {
      if (src.empty())
        throw tool_error("has no file name");
      if (src.find("://") != std::string::npos)
        throw tool_error("is not a local file");
      if (!m_options.m_load_picture)
        throw tool_error("cannot be loaded here");
      loaded = m_options.m_load_picture(src, width);
    } catch (const tool_error& e) {
      m_report.error_at_name(n, src, "picture " + src + ": " + e.what());
      return;
    }
    tool_picture::add_display_warnings(&loaded);
    for (const std::string& w : loaded.m_warnings)
      m_report.warning(n, "picture " + src + ": " + w);
    known = m_pictures.emplace(key, std::move(loaded)).first;
  }
  const picture& p = known->second;
  // The limit is the page and not the box. On a page of 80, a picture of 78 columns in a box of 70
  // is accepted and starts at column (80 - 78) / 2 = 1.
  if (p.m_width > m_theme.m_width) {
    m_report.error(n, "picture " + src + " is " + std::to_string(p.m_width) +
                          " columns wide; the page has " +
                          std::to_string(m_theme.m_width));
    return;
  }
  // Centred in its box, or on the page when the box is too narrow.
  int x = p.m_width <= b.m_width ? b.m_x + (b.m_width - p.m_width) / 2
                                 : (m_theme.m_width - p.m_width) / 2;
  for (int y = 0; y < p.m_height; ++y) {
    int row = m_grid.add_row();
    for (int i = 0; i < p.m_width; ++i) {
      cell_t c = p.at(i, y);
      // The viewer shows an article over nothing: a transparent cell
      // becomes the page.
      m_grid.put(x + i, row, c == c_clear ? m_grid.blank() : c);
    }
  }
  std::vector<segment> caption(1);
  colors cc = b.m_colors.with(m_theme.m_caption);
  // The image node's own text, its alternative text in Markdown, is the caption; pictures inside
  // it are passed over.
  m_inlines.set(n, cc, &caption);
  bool said = false;
  for (const segment& s : caption)
    said |= !s.m_image && has_words(s.m_text);
  // In this field the credit line is part of the work: without a caption
  // of its own, a picture is captioned by its SAUCE record.
  if (!said)
    caption = {segment()};
  // With neither words nor credits the single empty segment stays, and no caption row is added.
  if (!said && p.m_sauce.has_credits())
    caption[0].m_text = m_inlines.atoms_of(
        tool_text::cp437_text_to_utf8(tool_picture::credit_line(p.m_sauce)), cc,
        true);
  for (const segment& s : caption)
    if (!s.m_image && has_words(s.m_text))
      set_text(s.m_text, b, alignment::center, false);
}

// A table in box characters, each column as wide as its text needs and
// aligned as its delimiter row says, narrower columns wrapping when the
// whole is wider than the box.
void block_layout::table(cmark_node* n, const box& b) {
  size_t columns = cmark_gfm_extensions_get_table_columns(n);
  const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(n);
  if (columns == 0)
    return;
  colors border = b.m_colors.with(m_theme.m_table_border);
  colors header = b.m_colors.with(m_theme.m_table_header);
  struct row {
    bool m_header;
    std::vector<atoms_t> m_cells; // `columns` of them
  };
  std::vector<row> rows;
  // For each column, the width of its widest cell on one line and of its longest word; fit_columns
  // shares out the room from these.
  std::vector<int> natural(columns, 0), longest(columns, 0);
  for (cmark_node* r = cmark_node_first_child(n); r; r = cmark_node_next(r)) {
    m_report.m_line = line_of(r);
    rows.push_back({is_extension_node(r, "table_header"), {}});
    // The reference holds only until the next push_back, which comes with the next row.
    row& current = rows.back();
    // Every row gets exactly `columns` cells: a short one ends in empty cells, and cells past the
    // last column are ignored. The drawing below indexes without checks because of this.
    current.m_cells.resize(columns);
    size_t i = 0;
    for (cmark_node* c = cmark_node_first_child(r); c && i < columns;
         c = cmark_node_next(c), ++i) {
      std::vector<segment> segments(1);
      m_inlines.set(c, current.m_header ? header : b.m_colors, &segments);
      atoms_t& text = current.m_cells[i];
      for (const segment& seg : segments) {
        if (seg.m_image) {
          m_report.warning(seg.m_image, "a picture cannot stand in a table "
                                        "cell; its caption is shown instead");
          atoms_t caption =
              m_inlines.atoms_of(plain_text(seg.m_image),
                                 b.m_colors.with(m_theme.m_caption), true);
          text.insert(text.end(), caption.begin(), caption.end());
        } else {
          text.insert(text.end(), seg.m_text.begin(), seg.m_text.end());
        }
      }
      int width = 0;
      // Words are counted with one space between them: 5, 3 and 7 letters need 17 columns, and the
      // longest is 7.
      for (const word& w : words_of(text)) {
        width += int(w.m_size) + (width > 0 ? 1 : 0);
        longest[i] = std::max(longest[i], int(w.m_size));
      }
      natural[i] = std::max(natural[i], width);
    }
  }
  // As drawn below, each column costs a bar and two blanks besides its text, and the last bar one
  // more: 3 columns take 10 of a box of 76 and leave 66.
  int room = b.m_width - table_frame_width(int(columns));
  std::vector<int> widths = fit_columns(natural, longest, room);
  // No widths means that the columns do not fit even at their narrowest. One column of text needs
  // 4 with its frame, so the message gives (76 - 1) / 4 = 18 for a box of 76.
  if (widths.empty()) {
    m_report.error(n, "the table has " + std::to_string(columns) +
                          " columns; at most " +
                          std::to_string((b.m_width - 1) / 4) + " fit in its " +
                          std::to_string(b.m_width) + " columns of page");
    return;
  }
  auto rule = [&](const table_rule& r) {
    int y = m_grid.add_row();
    int x = b.m_x;
    for (uint8_t g : rule_glyphs(r, widths))
      m_grid.put(x++, y, cell_grid::cell(g, border.attr()));
  };
  rule(c_table_top);
  for (size_t k = 0; k < rows.size(); ++k) {
    const row& r = rows[k];
    // The row above decides which rule is drawn, and the first row has none above it but the
    // table's top.
    if (k > 0) {
      if (rows[k - 1].m_header && m_theme.m_table_header_rule)
        rule(c_table_header_rule);
      else if (!rows[k - 1].m_header && m_theme.m_table_row_rules)
        rule(c_table_row_rule);
    }
    std::vector<std::vector<line>> lines(columns);
    // Starts at 1 so that a row of empty cells is still drawn; otherwise the cell with the most
    // lines sets the row's height.
    size_t height = 1;
    for (size_t i = 0; i < columns; ++i) {
      lines[i] = m_breaker.break_lines(r.m_cells[i], widths[i],
                                       m_options.m_hyphenator);
      height = std::max(height, lines[i].size());
    }
    for (size_t l = 0; l < height; ++l) {
      int y = m_grid.add_row();
      int x = b.m_x;
      for (size_t i = 0; i < columns; ++i) {
        m_grid.put(x, y, cell_grid::cell(c_table_bar, border.attr()));
        // Filled before the text is set, over the text's columns and the blank on either side, and
        // also beside cells that have run out of lines.
        if (r.m_header)
          m_grid.fill(x + 1, y, widths[i] + 2,
                      cell_grid::cell(' ', header.attr()));
        // cmark gives 'l', 'c', 'r' or 0 for a column; 'l' and 0 both end up at the left.
        alignment align = !aligns            ? alignment::left
                          : aligns[i] == 'c' ? alignment::center
                          : aligns[i] == 'r' ? alignment::right
                                             : alignment::left;
        if (l < lines[i].size())
          set_line(lines[i][l], x + 2, widths[i], y, align, false);
        // Bar, blank, text, blank: a column of 10 that starts at x has its text at x + 2 and the
        // next bar at x + 13.
        x += widths[i] + 3;
      }
      m_grid.put(x, y, cell_grid::cell(c_table_bar, border.attr()));
    }
  }
  rule(c_table_bottom);
}

// The gap is added even when the title is empty, so the list still stands apart from what precedes
// it.
void block_layout::list_title(const std::string& text, const style& s,
                              const box& b) {
  for (int i = 0; i < m_theme.m_block_gap; ++i)
    m_grid.add_row();
  atoms_t title = m_inlines.atoms_of(text, b.m_colors.with(s), true);
  if (!title.empty())
    set_text(title, b, alignment::left, false);
}

// The footnotes, numbered as in the text, each set as the blocks it has.
void block_layout::notes(const box& b) {
  if (m_notes.empty())
    return;
  list_title(m_theme.m_notes_title, m_theme.m_notes_title_style, b);
  // '^', the digits of the highest number and a space: 12 notes take 4 columns. Counted before the
  // swap below empties m_notes.
  int mark_width = int(std::to_string(m_notes.size()).size()) + 2;
  uint8_t mark_attr = b.m_colors.with(m_theme.m_notes).attr();
  // A note's own notes cannot be gathered again: cmark gives none.
  std::vector<cmark_node*> notes;
  notes.swap(m_notes);
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i > 0)
      for (int k = 0; k < m_theme.m_block_gap; ++k)
        m_grid.add_row();
    int top = m_grid.height();
    blocks(notes[i],
           box{b.m_x + mark_width, b.m_width - mark_width, b.m_colors,
               b.m_list_depth},
           m_theme.m_block_gap);
    // Gives a note that set nothing a row for its number.
    if (m_grid.height() == top)
      m_grid.add_row();
    std::string mark = "^" + std::to_string(i + 1);
    int x = b.m_x;
    for (char ch : mark)
      m_grid.put(x++, top, cell_grid::cell(uint8_t(ch), mark_attr));
  }
}

// The addresses of the article's links, numbered as in the text.
void block_layout::links(const box& b) {
  if (m_inlines.links().empty())
    return;
  list_title(m_theme.m_links_title, m_theme.m_links_title_style, b);
  // Two brackets, the digits and a space: 12 links take 5 columns.
  int mark_width = int(std::to_string(m_inlines.links().size()).size()) + 3;
  colors lc = b.m_colors.with(m_theme.m_links);
  for (size_t i = 0; i < m_inlines.links().size(); ++i) {
    // There is no node to ask here, so the line kept with the link tells the reporter where it
    // stands.
    m_report.m_line = m_inlines.links()[i].m_line;
    atoms_t url = m_inlines.atoms_of(m_inlines.links()[i].m_url, lc, false);
    int top = m_grid.height();
    // A long address wraps inside this narrower box, which leaves the number alone in its columns
    // on the first row.
    set_text(url, box{b.m_x + mark_width, b.m_width - mark_width, lc, 0},
             alignment::left, false);
    std::string mark = "[" + std::to_string(i + 1) + "]";
    // Numbers are flush right before the space: in a column of 5, "[3]" starts at offset 1 and
    // "[12]" at 0.
    int x = b.m_x + mark_width - 1 - int(mark.size());
    for (char ch : mark)
      m_grid.put(x++, top, cell_grid::cell(uint8_t(ch), lc.attr()));
  }
}

} // namespace tyset_tool
