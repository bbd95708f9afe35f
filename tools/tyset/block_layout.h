// Blocks of an article (paragraphs, headings, code, quotes, lists,
// pictures) laid out down the page, each in its box of columns, and the
// list of the links' addresses after them.
#pragma once

#include <map>
#include <string>

#include "tyset/cell_grid.h"
#include "tyset/inlines.h"
#include "tyset/line_breaking.h"
#include "tyset/typeset_types.h"

namespace tyset_tool {

class block_layout {
public:
  block_layout(const typeset_options& options, reporter& report);

  // Lays out the whole document, margins and links included, into `out`.
  void run(cmark_node* document, tool_picture::picture* out);

  // The article's height, with the rows past the limit that were not kept.
  int height() const { return m_grid.height(); }

private:
  // Where a block is set: its columns and the colours of its plain text.
  struct box {
    int m_x, m_width;
    colors m_colors;
    int m_list_depth;
  };

  // Sets text in the box, one row per line; returns the widest line.
  int set_text(const atoms_t& atoms, const box& b, alignment align,
               bool justify);
  // One line at row y in `room` columns from x; returns its width.
  int set_line(const line& l, int x, int room, int y, alignment align,
               bool justify);
  void blocks(cmark_node* parent, const box& b, int gap);
  void block(cmark_node* n, const box& b);
  void paragraph(cmark_node* n, const box& b);
  void heading(cmark_node* n, const box& b);
  bool large_heading(cmark_node* n, const box& b, const heading_style& h,
                     colors c, int* widest);
  void code_block(const char* literal, colors c, const box& b);
  void quote(cmark_node* n, const box& b);
  void list(cmark_node* n, const box& b);
  void image(cmark_node* n, const box& b);
  void table(cmark_node* n, const box& b);
  // The gap and title above the notes or the links at the end.
  void list_title(const std::string& text, const style& s, const box& b);
  void notes(const box& b);
  void links(const box& b);

  const typeset_options& m_options;
  const theme& m_theme;
  reporter& m_report;
  inline_setter m_inlines;
  colors m_page_colors;
  cell_grid m_grid;
  line_breaker m_breaker;
  std::map<std::string, tool_picture::picture> m_pictures; // by name, width
  std::vector<cmark_node*> m_notes; // the footnotes, met at the end
};

} // namespace tyset_tool
