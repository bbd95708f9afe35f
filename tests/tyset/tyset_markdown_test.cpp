// GitHub's Markdown on a 20-column page: tables, strikethrough, task
// lists, footnotes and bare addresses, each with every cell written out.
#include <gtest/gtest.h>

#include "tyset/table_layout.h"
#include "tyset/typeset.h"
#include "tyset_test_util.h"

using namespace tyset_tool;
using picture_test::attr_dump;
using picture_test::text_dump;
using tyset_test::errors_of;
using tyset_test::narrow_theme;
using tyset_test::set;
using tyset_test::warnings_of;

namespace {

// Each row runs on the narrow page, so an expected line starts with the one-cell left margin, and
// trailing blanks are left off. The column widths follow from the frame: three columns take 3 * 3
// + 1 = 10 of the 18 cells, which leaves 8 for text. In the wrapping case two columns keep their 2
// cells, so "aaaa bbbb" gets 4 and breaks at its space. A case that should warn cannot stand here,
// as expect_pages wants no warnings.
const tyset_test::page_case c_pages[] = {
    {"a table's columns are as wide as their text, aligned as the delimiter "
     "row says",
     "| a | bbb | c |\n|:--|--:|:-:|\n| xx | y | zzz |\n",
     " ┌────┬─────┬─────┐\n"
     " │ a  │ bbb │  c  │\n"
     " ╞════╪═════╪═════╡\n"
     " │ xx │   y │ zzz │\n"
     " └────┴─────┴─────┘\n",
     nullptr},
    {"a table wider than the page wraps its widest column at its words",
     "| aaaa bbbb | cc | dd |\n|-|-|-|\n| e | f | g |\n",
     " ┌──────┬────┬────┐\n"
     " │ aaaa │ cc │ dd │\n"
     " │ bbbb │    │    │\n"
     " ╞══════╪════╪════╡\n"
     " │ e    │ f  │ g  │\n"
     " └──────┴────┴────┘\n",
     nullptr},
    {"rules between rows and none under the header, as the theme asks",
     "| h |\n|-|\n| 1 |\n| 2 |\n",
     " ┌───┐\n"
     " │ h │\n"
     " │ 1 │\n"
     " ├───┤\n"
     " │ 2 │\n"
     " └───┘\n",
     [](theme* t) {
       // The two flags are set apart from each other: the line between 1 and 2 must appear
       // although the one under h is gone.
       t->m_table_header_rule = false;
       t->m_table_row_rules = true;
     }},
    {"a row short of cells has empty ones; links in cells get their numbers",
     "| a | b |\n|-|-|\n| [x](u) |\n",
     " ┌──────┬───┐\n"
     " │ a    │ b │\n"
     " ╞══════╪═══╡\n"
     " │ x[1] │   │\n"
     " └──────┴───┘\n"
     "\n"
     " Links\n"
     " [1] u\n",
     nullptr},
    {"a table in a list item is set in the item's box",
     "- | a |\n  |-|\n  | b |\n",
     " • ┌───┐\n"
     "   │ a │\n"
     "   ╞═══╡\n"
     "   │ b │\n"
     "   └───┘\n",
     nullptr},
    {"two tildes strike through; one stays itself", "~~a~~ ~b~", " a ~b~\n",
     nullptr},
    {"tasks show a box instead of the bullet; a plain item keeps its bullet",
     "- [ ] open\n- [x] done\n- plain\n",
     " [ ] open\n"
     " [√] done\n"
     " •   plain\n",
     nullptr},
    {"in a numbered list the box follows the number", "1. [X] one\n2. two\n",
     " 1. [√] one\n"
     " 2.     two\n",
     nullptr},
    {"the theme picks the glyph of a done task", "- [x] done\n", " [■] done\n",
     [](theme* t) { t->m_task_done_glyph = 0xFE; }},
    {"footnotes are numbered in the order they are first referred to and "
     "gathered before the links",
     "a[^z] b[^y] c[^z]\n\n[^y]: Why, see [w](u).\n\n[^z]: Zed.\n",
     " a^1 b^2 c^1\n"
     "\n"
     " Notes\n"
     " ^1 Zed.\n"
     "\n"
     " ^2 Why, see w[1].\n"
     "\n"
     " Links\n"
     " [1] u\n",
     nullptr},
    {"a note of several blocks hangs under its mark",
     "t[^a]\n\n[^a]: one two three four\n\n    more\n",
     " t^1\n"
     "\n"
     " Notes\n"
     " ^1 one two three\n"
     "    four\n"
     "\n"
     "    more\n",
     nullptr},
    {"bare addresses are links shown as themselves, without a number",
     "see www.e.org or https://f.org/x.",
     " see www.e.org or\n"
     " https://f.org/x.\n",
     nullptr},
};

} // namespace

// An error in one case leaves expect_pages through its ASSERT, so the cases after it do not run; a
// differing page or a warning lets the loop go on.
TEST(tyset_markdown, pages) { tyset_test::expect_pages(c_pages); }

// Checks attributes where the table of pages checks characters. The dumps are the full 20 cells
// wide, so colour that spills into a margin or past a text's end shows up. The space inside "b c"
// counts as struck text too, hence three s in a row.
TEST(tyset_markdown, colours_of_the_new_constructs) {
  theme t = narrow_theme();
  // Foreground 15 on background 4 makes the attribute 4 * 16 + 15 = 0x4F, the value the legend
  // below calls h.
  t.m_table_header = {15, 4};
  struct {
    const char* m_markdown;
    // Letter to attribute byte, with the background in the high four bits and the foreground in
    // the low four.
    std::map<char, uint8_t> m_legend;
    const char* m_expected;
  } cases[] = {
      // Struck text dimmed; a bare address in the links' colour.
      {"a ~~b c~~ www.d.ef",
       {{'.', 0x07}, {'s', 0x08}, {'l', 0x09}},
       "...sss.llllllll.....\n"},
      // The frame in dark grey, the header on its own background across
      // the cell, the body in the page's colours.
      {"| h |\n|-|\n| b |\n",
       {{'.', 0x07}, {'f', 0x08}, {'h', 0x4F}},
       ".fffff..............\n"
       ".fhhhf..............\n"
       ".fffff..............\n"
       ".f...f..............\n"
       ".fffff..............\n"},
      // The task box in the bullets' colour, the note mark in the notes'.
      {"- [x] t[^n]\n\n[^n]: x\n",
       {{'.', 0x07}, {'b', 0x0E}, {'n', 0x0B}, {'w', 0x0F}},
       ".bbb..nn............\n"
       "....................\n"
       ".wwwww..............\n"
       ".nn.................\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_markdown);
    typeset_result r = set(c.m_markdown, t);
    ASSERT_EQ(errors_of(r), "");
    EXPECT_EQ(attr_dump(r.m_picture, c.m_legend), c.m_expected);
  }
}

TEST(tyset_markdown, what_cannot_be_drawn_as_written_is_reported) {
  theme t = narrow_theme();
  // Five columns need 16 cells of frame and one of text each: 21 > 18.
  typeset_result r = set("text\n\n|a|b|c|d|e|\n|-|-|-|-|-|\n", t);
  // Four columns would need 13 cells of frame and 4 of text, 17 in all, which is why the message
  // names 4 as the most. The table as a whole is reported at column 0, while the picture below
  // gets a column of its own.
  EXPECT_EQ(errors_of(r),
            "3:0: the table has 5 columns; at most 4 fit in its 18 columns "
            "of page\n");
  // A page that failed leaves no file bytes behind, the reverse of what expect_pages asks of a
  // good one.
  EXPECT_TRUE(r.m_tbm.empty());

  // set() can load pic.ans, so the warning comes from the picture's place in a cell and not from a
  // failed load.
  r = set("| h |\n|-|\n| ![cap](pic.ans) |\n", t);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(warnings_of(r), "3:3: a picture cannot stand in a table cell; "
                            "its caption is shown instead\n");
  EXPECT_EQ(text_dump(r.m_picture), " ┌─────┐\n"
                                    " │ h   │\n"
                                    " ╞═════╡\n"
                                    " │ cap │\n"
                                    " └─────┘\n");
}

// The fenced [^c] must count neither as a note nor as an unused one, so just two warnings are
// expected. The unused note comes first although it stands on a later line: the list is not sorted
// by line. Columns count characters, not bytes: the two-byte é still leaves [^gone] at column 5.
TEST(tyset_markdown, footnotes_without_their_other_half_are_warned_about) {
  typeset_result r =
      set("- \u00e9 [^gone] a[^y]\n\n[^y]: why\n\n```\n[^c]: code\n```\n\n"
          "   [^unused]: never\n",
          narrow_theme());
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(warnings_of(r),
            "9:4: footnote [^unused] is never referred to; it is left out\n"
            "1:5: footnote [^gone] has no note; it is shown as written\n");
  std::string page = text_dump(r.m_picture);
  // The unmatched reference uses up no number, so [^y] is still the first note.
  EXPECT_EQ(page.substr(0, page.find('\n')), " • é [^gone] a^1");
}

// Traces fit_columns by itself. In the spare room case the longest words take 2 + 4 + 5 = 11 of 21
// cells, leaving 10. The columns want 8, 0 and 25 more, so their shares are about 2.4 and 7.6,
// which come out as 2 and 8: {4, 4, 13}. An empty result means that no fit exists.
TEST(tyset_markdown, columns_fit_the_room_they_have) {
  struct {
    const char* m_name;
    // Per column, the width of its text unwrapped and the width of its longest word. Both need one
    // entry for each column.
    std::vector<int> m_natural, m_longest;
    // Cells for text alone, without the frame. The widths may add up to less than this, but not to
    // more.
    int m_room;
    std::vector<int> m_expected;
  } cases[] = {
      {"natural widths when they fit", {3, 5}, {3, 2}, 10, {3, 5}},
      {"an empty column keeps one cell", {0, 2}, {0, 2}, 10, {1, 2}},
      {"the spare room goes to the columns that want more, by how much",
       {10, 4, 30},
       {2, 4, 5},
       21,
       {4, 4, 13}},
      {"the odd column goes to the first that wants one",
       {4, 4},
       {1, 1},
       5,
       {3, 2}},
      {"too narrow for the longest words: words are cut, in proportion",
       {6, 6, 2},
       {6, 6, 2},
       7,
       {3, 3, 1}},
      {"one cell each fits exactly", {9, 9}, {9, 9}, 2, {1, 1}},
      {"not even one cell each", {9, 9, 9}, {9, 9, 9}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    EXPECT_EQ(fit_columns(c.m_natural, c.m_longest, c.m_room), c.m_expected);
  }
}
