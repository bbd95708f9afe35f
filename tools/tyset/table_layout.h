// The geometry of a table drawn in code page 437 box characters: how wide
// each column is, and the rules across it.
//
//   ┌─────┬─────┐   a bar and one column of space either side of every
//   │ a   │ b   │   cell, so n columns of text widths w take
//   ╞═════╪═════╡   sum(w) + 3n + 1 cells.
//   │ 1   │ 2   │
//   └─────┴─────┘
#pragma once

#include <cstdint>
#include <vector>

namespace tyset_tool {

// The cells a table's frame and padding take beside its text.
int table_frame_width(int columns);

// Widths for columns whose text is `natural` wide unbroken and whose
// longest words are `longest`, in `room` columns of text: the natural
// widths when they fit; else every column at least its longest word and
// the rest shared out by how much more each wants; else words are cut
// too. Every width is at least 1; empty when even that does not fit.
std::vector<int> fit_columns(const std::vector<int>& natural,
                             const std::vector<int>& longest, int room);

// The glyphs of a rule across the table: the left end, the line over each
// column (its padding included), the joint between columns, the right end.
struct table_rule {
  uint8_t m_left, m_line, m_joint, m_right;
};
const table_rule c_table_top{0xDA, 0xC4, 0xC2, 0xBF};         // ┌─┬┐
const table_rule c_table_header_rule{0xC6, 0xCD, 0xD8, 0xB5}; // ╞═╪╡
const table_rule c_table_row_rule{0xC3, 0xC4, 0xC5, 0xB4};    // ├─┼┤
const table_rule c_table_bottom{0xC0, 0xC4, 0xC1, 0xD9};      // └─┴┘
const uint8_t c_table_bar = 0xB3;                             // │

// The rule's glyphs, one per cell of the table's width.
std::vector<uint8_t> rule_glyphs(const table_rule& rule,
                                 const std::vector<int>& widths);

} // namespace tyset_tool
