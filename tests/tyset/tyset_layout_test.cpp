// The typesetter's pages: small Markdown inputs on a 20-column page, with
// every cell of the result written out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "picture/picture_test_util.h"
#include "picture/tbm_codec.h"
#include "tyset/typeset.h"
#include "tyset_test_util.h"

using namespace tyset_tool;
using picture_test::attr_dump;
using picture_test::text_dump;
using tool_picture::picture;
using tyset_test::errors_of;
using tyset_test::narrow_theme;
using tyset_test::set;
using tyset_test::warnings_of;

namespace {

// Sets short Markdown articles and compares the picture as text and as colours, along with errors
// and warnings. Each table row has a name, the Markdown, the expected page and, unless null, a
// function that changes the theme first; expect_pages takes the whole table. Other tests call
// set() with a theme, or typeset() with their own options when they need a picture loader or the
// lossy switch. The narrow page has 20 columns with one of margin at each side, leaving 18 for
// text: "one two three four" fills a row exactly.
const tyset_test::page_case c_pages[] = {
    {"a line exactly as wide as the text fills it",
     "one two three four five six seven",
     " one two three four\n"
     " five six seven\n",
     nullptr},
    {"a word longer than the line is cut at the margin",
     "a abcdefghijklmnopqrstuvwxyz b",
     " a\n"
     " abcdefghijklmnopqr\n"
     " stuvwxyz b\n",
     nullptr},
    {"a word breaks after a hyphen it has", "aaaa bbbbbbb text-mode",
     " aaaa bbbbbbb text-\n"
     " mode\n",
     nullptr},
    {"a soft hyphen is a break drawn only where it is taken",
     "aaaaaaaaaaaa type\u00adsetting pa&shy;per",
     " aaaaaaaaaaaa type-\n"
     " setting paper\n",
     nullptr},
    {"justified lines share out the spare columns, the last stays ragged",
     "aa bb cc dd ee ff gg hh ii jj",
     " aa  bb cc dd ee ff\n"
     " gg hh ii jj\n",
     [](theme* t) { t->m_justify = true; }},
    {"a hard line break starts a new row", "one\\\ntwo\n",
     " one\n"
     " two\n",
     nullptr},
    {"paragraphs are one row apart, soft breaks are spaces",
     "one\ntwo\n\nthree",
     " one two\n"
     "\n"
     " three\n",
     nullptr},
    {"the top heading is centred and underlined", "# Title\n\ntext",
     "       Title\n"
     "       ═════\n"
     "\n"
     " text\n",
     nullptr},
    {"lower headings are set left", "## Sub\n\n### Low",
     " Sub\n"
     " ───\n"
     "\n"
     " Low\n",
     nullptr},
    {"lists within lists indent, each depth with its bullet",
     "- one\n- two\n  1. alpha\n  2. beta\n     - deep\n- three",
     " • one\n"
     " • two\n"
     "   1. alpha\n"
     "   2. beta\n"
     "      ■ deep\n"
     " • three\n",
     nullptr},
    {"numbers are right-aligned and keep their delimiter", "9) nine\n10) ten",
     "  9) nine\n"
     " 10) ten\n",
     nullptr},
    {"a loose list has a row between items", "- a\n\n- b",
     " • a\n"
     "\n"
     " • b\n",
     nullptr},
    {"list text wraps under itself, not under the bullet",
     "- one two three four five",
     " • one two three\n"
     "   four five\n",
     nullptr},
    {"a quote has a bar beside every row, blank ones too",
     "> quoted text that wraps here\n>\n> ok",
     " ▌ quoted text that\n"
     " ▌ wraps here\n"
     " ▌\n"
     " ▌ ok\n",
     nullptr},
    {"a rule crosses the text's width", "a\n\n---\n\nb",
     " a\n"
     "\n"
     " ──────────────────\n"
     "\n"
     " b\n",
     nullptr},
    {"a code block keeps its spaces, expands tabs, wraps long lines",
     "```\nx\tb\n0123456789abcdefXYZ\n```",
     "  x   b\n"
     "  0123456789abcdef\n"
     "  XYZ\n",
     nullptr},
    {"links show their text and a number; the addresses come at the end",
     "see [x](http://e.org) and <http://f.org>",
     " see x[1] and\n"
     " http://f.org\n"
     "\n"
     " Links\n"
     " [1] http://e.org\n",
     nullptr},
    {"a picture in a paragraph stands centred with its caption below",
     "text ![cap](pic.ans) more",
     " text\n"
     "\n"
     "        ABC\n"
     "        EFGH\n"
     "        cap\n"
     "\n"
     " more\n",
     nullptr},
    {"margins and the gap between blocks come from the theme", "a\n\nb",
     "\n"
     "\n"
     "   a\n"
     "\n"
     "\n"
     "   b\n"
     "\n",
     [](theme* t) {
       // Each value shows in the expected page: two blank rows on top, three columns at the left,
       // two rows between the paragraphs and one at the end.
       t->m_margin_top = 2, t->m_margin_bottom = 1, t->m_margin_left = 3;
       t->m_block_gap = 2;
     }},
    {"an empty article is one blank row", "", "\n", nullptr},
};

} // namespace

TEST(tyset_layout, pages) { tyset_test::expect_pages(c_pages); }

TEST(tyset_layout, inline_styles_are_colours) {
  // The code span contains a space to show that its background runs on through it. The colour
  // check takes 21 characters, one row of 20 and its newline, because the list of links follows.
  typeset_result r = set("a *b* **c** `d e` [f](u)", narrow_theme());
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " a b c d e f[1]\n\n Links\n [1] u\n");
  // Text, emphasis, strong, code (on blue), link and its number.
  EXPECT_EQ(
      attr_dump(
          r.m_picture,
          {{'.', 0x07}, {'e', 0x0B}, {'s', 0x0F}, {'k', 0x1E}, {'l', 0x09}})
          .substr(0, 21),
      "...e.s.kkk.llll.....\n");
}

TEST(tyset_layout, code_block_sits_on_its_own_background) {
  typeset_result r = set("```\nx\n```", narrow_theme());
  ASSERT_EQ(errors_of(r), "");
  // The background covers the 18 text columns, not just the one letter, and leaves the margins in
  // the page's colour.
  EXPECT_EQ(attr_dump(r.m_picture, {{'.', 0x07}, {'c', 0x1F}}),
            ".cccccccccccccccccc.\n");
}

TEST(tyset_layout, quote_bar_and_text_have_their_colours) {
  typeset_result r = set("> q", narrow_theme());
  ASSERT_EQ(errors_of(r), "");
  // Reading across: margin, bar, a space in the page's colour, then the quoted text.
  EXPECT_EQ(attr_dump(r.m_picture, {{'.', 0x07}, {'b', 0x08}, {'q', 0x03}}),
            ".b.q................\n");
}

TEST(tyset_layout, a_heading_band_spans_the_text_width) {
  theme t = narrow_theme();
  // Index 1 is the second heading level. An attribute is background then foreground, so {15, 4}
  // becomes 0x4F; the underline's -1 leaves the page's background, giving 0x0E.
  t.m_heading[1].m_style = {15, 4};
  t.m_heading[1].m_band = true;
  t.m_heading[1].m_underline_style = {14, -1};
  // The 18 columns of the band are four for "Two ", five for the emphasised word and nine after
  // the text. The emphasis changes the foreground alone, from 0x4F to 0x4B, while the underline is
  // as long as the text, nine columns.
  typeset_result r = set("## Two *words*\n\ntext", t);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " Two words\n ─────────\n\n text\n");
  // Band and text white on red, emphasis light cyan on red; the
  // underline is not part of the band.
  EXPECT_EQ(attr_dump(r.m_picture,
                      {{'.', 0x07}, {'h', 0x4F}, {'e', 0x4B}, {'u', 0x0E}}),
            ".hhhheeeeehhhhhhhhh.\n"
            ".uuuuuuuuu..........\n"
            "....................\n"
            "....................\n");
}

TEST(tyset_layout, picture_cells_are_kept_and_transparent_ones_become_page) {
  theme t = narrow_theme();
  // A page background other than black tells a transparent cell apart: the missing fourth cell of
  // the picture's first row must come out as 0x17, not 0x07.
  t.m_text = {7, 1};
  typeset_result r = set("![](pic.ans)", t);
  ASSERT_EQ(errors_of(r), "");
  // The picture is four columns wide, so (20 - 4) / 2 = 8 columns stand before it.
  EXPECT_EQ(text_dump(r.m_picture), "        ABC\n        EFGH\n");
  EXPECT_EQ(attr_dump(r.m_picture, {{'.', 0x17}, {'p', 0x4E}}),
            "........ppp.........\n"
            "........pppp........\n");
}

TEST(tyset_layout, picture_warnings_name_the_picture_and_its_line) {
  typeset_options o;
  o.m_theme = narrow_theme();
  int loads = 0;
  o.m_load_picture = [&loads](const std::string&, int) {
    ++loads;
    // The cell is 'A' with attribute 0x8F, whose top bit means blinking. There are two such cells,
    // which is the count the second warning gives.
    picture p(2, 1, 0x8F41); // blinking
    p.m_warnings.push_back("from the importer");
    return p;
  };
  // Shown twice, it is read and warned about once.
  typeset_result r = typeset("text\n\n![](b.ans)\n\n![](b.ans)", o);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " text\n\n         AA\n\n         AA\n");
  // The second use must come from the picture already loaded; another load would also repeat the
  // importer's warning.
  EXPECT_EQ(loads, 1);
  ASSERT_EQ(r.m_warnings.size(), 2u);
  // The line is that of the first use: text on 1, a blank on 2, the picture on 3.
  EXPECT_EQ(r.m_warnings[0].m_line, 3);
  EXPECT_EQ(r.m_warnings[0].m_message, "picture b.ans: from the importer");
  EXPECT_EQ(r.m_warnings[1].m_message,
            "picture b.ans: 2 cells blink; the reader shows them steadily");
}

TEST(tyset_layout, page_background_fills_every_blank_cell) {
  theme t = narrow_theme();
  t.m_text = {15, 4};
  typeset_result r = set("a\n\nb", t);
  ASSERT_EQ(errors_of(r), "");
  // The high byte is the attribute, foreground 15 on background 4. The loop takes in the margins
  // and the blank row between the paragraphs, where no text sets a colour.
  for (tool_picture::cell_t c : r.m_picture.m_cells)
    EXPECT_EQ(c >> 8, 0x4Fu);
}

TEST(tyset_layout, hyphenation_breaks_words_where_the_patterns_allow) {
  std::ifstream probe(c_hyphen_dictionary);
  // The patterns come from the system, so a machine without them skips the test and does not fail
  // it.
  if (!probe)
    GTEST_SKIP() << "no hyphenation patterns at " << c_hyphen_dictionary;
  hyphenator h;
  theme t = narrow_theme();
  t.m_hyphenate = true;
  // The plain word has room for "type-" after ten letters, 16 columns in all. The address is 18
  // columns, just the text's width, so it can move whole to the next row.
  struct {
    const char* m_markdown;
    const char* m_expected;
  } cases[] = {
      {"aaaaaaaaaa typesetting", " aaaaaaaaaa type-\n setting\n"},
      // Addresses and code are never hyphenated.
      {"aaaaaaaaaa http://typesetting", " aaaaaaaaaa\n http://typesetting\n"},
      {"aaaaaaaaaa `typesetting`", " aaaaaaaaaa\n typesetting\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_markdown);
    typeset_result r = set(c.m_markdown, t, nullptr, &h);
    ASSERT_EQ(errors_of(r), "");
    EXPECT_EQ(text_dump(r.m_picture), c.m_expected);
  }
}

namespace {

// A two-row font: every glyph is its character, then the same one column
// further right, so that kerning shows.
std::string tiny_font() {
  // The header makes $ the hard blank, gives glyphs two rows and asks for layout 0, kerning; its
  // last number announces one comment line, which follows.
  std::string f = "flf2a$ 2 2 4 0 1\nA test font.\n";
  f += "$@\n$@@\n"; // the space: one hard blank
  // A FIGlet font lists its glyphs in character order from the space on, without codes, so the
  // loop has to cover 33 to 126 with no gap.
  for (int c = 33; c < 127; ++c) {
    // @ ends a glyph's row in this font, so it cannot also be drawn; # stands in to keep the later
    // glyphs in place.
    char ch = char(c == '@' ? '#' : c);
    f += std::string(1, ch) + " @\n " + std::string(1, ch) + "@@\n";
  }
  return f;
}

} // namespace

TEST(tyset_layout, top_heading_in_large_letters) {
  figlet_font font = figlet_font::parse(tiny_font());
  theme t = narrow_theme();
  // Left alignment and no underline leave nothing but the letters and the one margin column to
  // compare.
  t.m_heading[0].m_align = alignment::left;
  t.m_heading[0].m_underline = 0;
  // Kerning moves B left until it touches A in both rows, giving "AB" over " AB". The space is a
  // hard blank, which stops C from closing up entirely: two blanks remain between the words in
  // each row.
  typeset_result r = set("# AB C", t, &font);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " AB  C\n  AB  C\n");
  EXPECT_TRUE(r.m_warnings.empty());

  // What the font cannot draw, or cannot fit, is set in plain letters.
  for (const char* heading : {"# é", "# ABCDEFGHIJKLMNOPQRSTU"}) {
    SCOPED_TRACE(heading);
    r = set(heading, t, &font);
    ASSERT_EQ(errors_of(r), "");
    // The fourth byte tells the headings apart: B in the long one, the second byte of é in the
    // other. The 21 plain letters need two rows of 18 columns, the é one.
    EXPECT_EQ(r.m_picture.m_height, 1 + (heading[3] == 'B' ? 1 : 0));
    ASSERT_EQ(r.m_warnings.size(), 1u);
  }

  // Words that do not fit together go on lines of their own.
  r = set("# ABCDEFGHI JKLMNOPQR", t, &font);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " ABCDEFGHI\n  ABCDEFGHI\n JKLMNOPQR\n"
                                    "  JKLMNOPQR\n");
}

TEST(tyset_layout, figlet_layouts_join_glyphs_as_the_font_asks) {
  // One row per glyph: the character, then a blank column.
  auto font = [](const char* layout) {
    // The argument completes the header: the old layout, the number of comment lines and, if
    // given, the print direction and the full layout. "0 0 0 128" therefore sets a full layout of
    // 128, while "-1 0" has just the old one.
    std::string f = std::string("flf2a$ 1 1 2 ") + layout + "\n";
    for (int c = 32; c < 127; ++c)
      f += std::string(1, char(c == '@' ? '#' : c)) + " @@\n";
    return figlet_font::parse(f);
  };
  struct {
    const char* m_layout;
    const char* m_name;
    const char32_t* m_text;
    const char* m_row;
  } cases[] = {
      {"-1 0", "full width", U"AAB", "A A B "},
      {"0 0", "kerning", U"AAB", "AAB "},
      {"1 0", "equal characters smush", U"AAB", "AB "},
      {"2 0", "an underscore gives way to a border", U"_|", "| "},
      {"4 0", "the later class wins", U"/[", "[ "},
      {"8 0", "opposite brackets become a bar", U"[]", "| "},
      {"16 0", "slashes make a big X", U"/\\", "| "},
      {"0 0 0 128", "universal smushing: the later glyph wins", U"AB", "B "},
      {"1 0 0 0", "the full layout overrides the old one", U"AA", "A A "},
  };
  // With "1 0", AAB first merges the equal As into one; B differs from A, so it merely closes up,
  // giving "AB ". The last blank is the final glyph's own second column.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    EXPECT_EQ(font(c.m_layout).render(c.m_text)[0], c.m_row);
  }
}

TEST(tyset_layout, real_figlet_font_joins_as_designed) {
  std::string path = std::string(c_figlet_dir) + "/standard.flf";
  std::ifstream in(path);
  // The font is a system file, so the test is skipped where it is not installed.
  if (!in)
    GTEST_SKIP() << "no FIGlet fonts at " << c_figlet_dir;
  std::stringstream text;
  text << in.rdbuf();
  figlet_font font = figlet_font::parse(text.str());
  // The font asks for smushing by its rules: the letters share a column.
  EXPECT_EQ(font.render(U"Hi"),
            (std::vector<std::string>{" _   _ _ ", "| | | (_)", "| |_| | |",
                                      "|  _  | |", "|_| |_|_|", "         "}));
}

// --- faults of the article -------------------------------------------------

TEST(tyset_errors, characters_without_a_glyph_are_placed_exactly) {
  struct {
    // Positions are line and column counted in characters: in the last case é is column 12 and the
    // snowman 13. Column 0 means that just the block's line is known, as for a character given by
    // an entity.
    const char* m_name;
    const char* m_markdown;
    const char* m_errors;
  } cases[] = {
      {"unmappable characters, by line and column", "snow \u2603\nok \u4e2d!",
       "1:6: U+2603 (\u2603) has no glyph in code page 437\n"
       "2:4: U+4E2D (\u4e2d) has no glyph in code page 437\n"},
      {"one given by an entity is placed at its block", "a\n\nb &#x2603;",
       "3:0: an entity gives U+2603 (\u2603), which has no glyph in code page "
       "437\n"},
      {"bytes that are not UTF-8", "a\xff",
       "1:2: the text is not valid UTF-8 "
       "here\n"},
      {"control characters", "a\x01", "1:2: control character U+0001\n"},
      {"lines end in CR LF or CR alone", "a\r\nb\rc \u2603",
       "3:3: U+2603 (\u2603) has no glyph in code page 437\n"},
      {"inside code and link addresses too",
       "`\u2603`\n[a](http://\u00e9\u2603)",
       "1:2: U+2603 (\u2603) has no glyph in code page 437\n"
       "2:13: U+2603 (\u2603) has no glyph in code page 437\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    typeset_result r = set(c.m_markdown, narrow_theme());
    EXPECT_EQ(errors_of(r), c.m_errors);
    // An article with errors gives no encoded file, even if part of it could be set.
    EXPECT_TRUE(r.m_tbm.empty());
  }
}

// Pasted prose: the typographic characters code page 437 lacks are set as
// their nearest forms, with one warning at the first naming them all.
TEST(tyset_errors, typographic_characters_are_set_as_their_nearest_forms) {
  struct {
    const char* m_name;
    const char* m_markdown;
    const char* m_page;
    // The count is of characters, the list of kinds, cut after six. The first case has eight
    // characters of seven kinds, the right single quote coming twice, so the en dash is left to
    // the closing dots.
    const char* m_warnings;
  } cases[] = {
      {"quotes, dashes and the ellipsis",
       "it\u2019s \u201cso\u201d \u2014 \u2026\n\n\u2018a\u2019 \u2013 b",
       " it's \"so\" - ...\n\n 'a' - b\n",
       "1:3: 8 characters that code page 437 lacks are set as their nearest "
       "forms: U+2019 (\u2019) as ', U+201C (\u201c) as \", U+201D (\u201d) "
       "as \", U+2014 (\u2014) as -, U+2026 (\u2026) as ..., U+2018 "
       "(\u2018) as ', ...\n"},
      {"one, with a thin space", "a\u2009\u2013 b", " a - b\n",
       "1:2: 2 characters that code page 437 lacks are set as their nearest "
       "forms: U+2009 (\u2009) as a space, U+2013 (\u2013) as -\n"},
      {"a single one", "x\u2122", " xTM\n",
       "1:2: 1 character that code page 437 lacks is set as its nearest "
       "form: U+2122 (\u2122) as TM\n"},
      {"more kinds than the warning lists",
       "\u2018\u2019\u201c\u201d\u2013\u2014\u2026", " ''\"\"--...\n",
       "1:1: 7 characters that code page 437 lacks are set as their nearest "
       "forms: U+2018 (\u2018) as ', U+2019 (\u2019) as ', U+201C (\u201c) "
       "as \", U+201D (\u201d) as \", U+2013 (\u2013) as -, U+2014 "
       "(\u2014) as -, ...\n"},
      {"in code, kept as typed otherwise", "`a\u2026`\n\n    b\u2019c\n",
       " a...\n\n  b'c\n",
       "1:3: 2 characters that code page 437 lacks are set as their nearest "
       "forms: U+2026 (\u2026) as ..., U+2019 (\u2019) as '\n"},
      {"given by an entity, set as typed", "a &mdash; b&hellip;", " a - b...\n",
       ""},
  };
  // A replacement may be wider than what it replaces: one trade mark sign becomes the two cells
  // TM.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    theme t = narrow_theme();
    t.m_code_block.m_bg = t.m_text.m_bg;
    typeset_result r = set(c.m_markdown, t);
    ASSERT_EQ(errors_of(r), "");
    EXPECT_EQ(text_dump(r.m_picture), c.m_page);
    EXPECT_EQ(warnings_of(r), c.m_warnings);
  }
}

// Lossy, from the command line, the theme or the front matter: a character
// without a glyph or a nearest form is '?', with one warning naming them.
TEST(tyset_errors,
     a_lossy_article_sets_any_character_without_a_glyph_as_a_question_mark) {
  struct {
    const char* m_name;
    const char* m_markdown;
    // A single source is switched on for each case, so every one of the three is shown to be
    // enough by itself.
    int m_lossy; // 0 asked by the front matter, 1 the options, 2 the theme
    const char* m_page;
    const char* m_diagnostics; // errors, then warnings
  } cases[] = {
      {"the options", "snow \u2603 \u4e2d \u2603", 1, " snow ? ? ?\n",
       "1:6: 3 characters that code page 437 lacks are set as '?': U+2603 "
       "(\u2603), U+4E2D (\u4e2d)\n"},
      {"the theme", "a\x01 \u2014 &#x2603;", 2, " a? - ?\n",
       "1:4: 1 character that code page 437 lacks is set as its nearest "
       "form: U+2014 (\u2014) as -\n"
       "1:2: 1 character that code page 437 lacks is set as '?': U+0001\n"},
      {"the front matter", "---\nlossy: true\n---\n\u2603", 0, " ?\n",
       "4:1: 1 character that code page 437 lacks is set as '?': U+2603 "
       "(\u2603)\n"},
      {"TOML front matter", "+++\nlossy = true\n+++\n\u2603", 0, " ?\n",
       "4:1: 1 character that code page 437 lacks is set as '?': U+2603 "
       "(\u2603)\n"},
      {"bytes that are not UTF-8 stay an error", "a\xff", 1, " a?\n",
       "1:2: the text is not valid UTF-8 here\n"},
  };
  // Nearest forms come first and '?' is the fallback: in the theme's case the dash still becomes a
  // hyphen. That case draws two question marks but counts one, as the character given by an entity
  // is not in the warning.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    typeset_options o;
    o.m_theme = narrow_theme();
    o.m_lossy = c.m_lossy == 1;
    o.m_theme.m_lossy = c.m_lossy == 2;
    typeset_result r = typeset(c.m_markdown, o);
    // The page is compared even where an error is expected: the invalid byte is drawn as '?' and
    // reported all the same.
    EXPECT_EQ(text_dump(r.m_picture), c.m_page);
    EXPECT_EQ(errors_of(r) + warnings_of(r), c.m_diagnostics);
  }
}

TEST(tyset_errors, mappable_text_in_every_form_passes) {
  // Letters of code page 437 beyond ASCII, and a byte order mark.
  typeset_result r = set("\xEF\xBB\xBF"
                         "caf\u00e9 \u00bd \u2591",
                         narrow_theme());
  // The byte order mark must neither take a cell nor be reported as a character without a glyph.
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " caf\u00e9 \u00bd \u2591\n");
}

TEST(tyset_errors, pictures_that_cannot_be_placed) {
  // A fault in the address is placed at the address itself: "![c](" takes five columns, so it
  // starts at 6. A picture in a heading is placed at its block, column 0.
  struct {
    const char* m_markdown;
    const char* m_errors;
  } cases[] = {
      {"a\n\n![c](missing.ans)", "3:6: picture missing.ans: no such file\n"},
      {"![c](http://host/pic.ans)",
       "1:6: picture http://host/pic.ans: is not a local file\n"},
      {"# ![c](pic.ans)", "1:0: a picture cannot stand in a heading\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_markdown);
    EXPECT_EQ(errors_of(set(c.m_markdown, narrow_theme())), c.m_errors);
  }
  theme t = narrow_theme();
  typeset_options o;
  o.m_theme = t;
  // One column more than the page. The limit is the page's 20 columns, not the 18 of the text, so
  // a picture may extend into the margins.
  o.m_load_picture = [](const std::string&, int) { return picture(21, 1); };
  EXPECT_EQ(errors_of(typeset("![c](wide.ans)", o)),
            "1:0: picture wide.ans is 21 columns wide; the page has 20\n");
}

TEST(tyset_layout, text_nested_deeper_than_any_stack_is_set) {
  // 100000 asterisks either side: 50000 strong emphases, one inside the
  // other, around one letter (and a link, whose note needs its text).
  const size_t depth = 100000;
  // A layout that called itself for each level would use up the stack here; the depth has to be
  // handled without such recursion.
  std::string md = std::string(depth, '*') + "[a](u)" + std::string(depth, '*');
  typeset_result r = set(md, narrow_theme());
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " a[1]\n\n Links\n [1] u\n");
  // Column 1 of row 0 is the first cell after the margin: attribute 0x09 with the letter 'a',
  // 0x61. The strong emphases around it must not override the link's colour.
  EXPECT_EQ(r.m_picture.at(1, 0), 0x0961u); // the link colour, innermost
}

TEST(tyset_layout, a_pictures_title_gives_its_width) {
  typeset_options o;
  o.m_theme = narrow_theme();
  std::vector<int> widths;
  o.m_load_picture = [&widths](const std::string&, int width) {
    widths.push_back(width);
    return picture(2, 1);
  };
  typeset_result r =
      typeset("![](a.bin)\n\n![](a.bin \"width=12\")\n\n![](a.bin)", o);
  ASSERT_EQ(errors_of(r), "");
  // Three uses make two loads: the third has the same address and width as the first and reuses
  // it, while width=12 is a separate picture. A width of 0 tells the loader that no title gave
  // one.
  EXPECT_EQ(widths, (std::vector<int>{0, 12}));
  // Just below and just above the range of 1 to 20, a number with something after it, and a title
  // that is no width at all. Each is refused, not ignored.
  for (const char* title : {"width=0", "width=21", "width=8x", "a tooltip"}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(
        errors_of(typeset(std::string("![](a.bin \"") + title + "\")", o)),
        std::string("1:0: picture a.bin: its title \"") + title +
            "\" is not width=N, the picture's columns (1 to 20)\n");
  }
}

TEST(tyset_errors, nesting_deeper_than_the_page_is_refused) {
  std::string md;
  // Each level takes two columns for its bullet and space, so eight of them use 16 of the 18
  // columns and leave two for the text.
  for (int depth = 0; depth < 8; ++depth)
    md += std::string(size_t(depth) * 2, ' ') + "- item\n";
  typeset_result r = set(md, narrow_theme());
  ASSERT_FALSE(r.m_errors.empty());
  EXPECT_EQ(r.m_errors[0].m_message,
            "lists and quotes are nested too deeply to fit the page");
}

namespace {

// Paragraphs of one letter: each takes a row and the gap after it.
std::string paragraphs(int n) {
  // n paragraphs take 2n - 1 rows, as no gap follows the last one; the theme's margins are added
  // to that.
  std::string md;
  for (int i = 0; i < n; ++i)
    md += "x\n\n";
  return md;
}

} // namespace

TEST(tyset_errors, article_over_the_cell_limit_says_by_how_much) {
  theme t; // 80 columns, one row of margin above and below
  // 205 paragraphs give 409 rows, 411 with the margins: 411 * 80 = 32880 cells, which is 112 over.
  // The rows over are rounded up, so 112 cells of 80 to a row count as 2.
  typeset_result r = set(paragraphs(205), t);
  EXPECT_EQ(errors_of(r),
            "0:0: the article is 80 x 411 cells, 32880 cells: 112 cells (2 "
            "rows) over the limit of 32768; split it into parts\n");
  EXPECT_TRUE(r.m_tbm.empty());

  // Far over, it is measured in full but kept only as far as the limit.
  r = set(paragraphs(100000), t);
  EXPECT_EQ(errors_of(r),
            "0:0: the article is 80 x 200001 cells, 16000080 cells: 15967312 "
            "cells (199592 rows) over the limit of 32768; split it into "
            "parts\n");
  // Up to one row beyond the limit may be kept, which bounds the memory however long the article
  // is. The message still gives the full height of 200001 rows.
  EXPECT_LE(r.m_picture.area(), 32768u + 80u);
  EXPECT_EQ(r.m_picture.area(), r.m_picture.m_cells.size());

  // 64 x 512 is exactly the limit.
  t.m_width = 64;
  // 255 paragraphs take 509 rows; with one row above and two below that is 512, and 512 * 64 =
  // 32768. The limit itself is allowed, and the reader's own check has to agree.
  t.m_margin_bottom = 2;
  r = set(paragraphs(255), t);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(r.m_picture.area(), 32768u);
  EXPECT_TRUE(tool_picture::reader_accepts_tbm(r.m_tbm.data(), r.m_tbm.size()));
}

TEST(tyset_errors, article_over_the_data_limit_says_by_how_much) {
  // Words whose colours change every few cells compress badly.
  std::string md;
  // A fixed seed gives the same words on each run, and unsigned overflow wraps by definition, so
  // the sequence does not depend on the platform.
  unsigned seed = 1;
  for (int i = 0; i < 6000; ++i) {
    std::string w;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245 + 12345;
      w += char('a' + (seed >> 16) % 26);
    }
    // Every second word is emphasised, so the colour changes about every four cells and long runs
    // of one attribute never form.
    md += i % 2 ? "*" + w + "* " : w + " ";
  }
  typeset_result r = set(md, theme());
  // The article has to stay within the cell limit, or the error checked below would be about cells
  // and not about data.
  ASSERT_LE(r.m_picture.area(), 32768u);
  ASSERT_EQ(r.m_errors.size(), 1u);
  size_t data = tool_picture::xbin_tbm_size(r.m_picture) - 8;
  // This shows that the words really compress badly enough, and keeps the unsigned subtraction of
  // 32767 in the expected message from wrapping round.
  ASSERT_GT(data, 32767u);
  EXPECT_EQ(r.m_errors[0].m_message,
            "the article is 80 x " + std::to_string(r.m_picture.m_height) +
                " cells, which compress to " + std::to_string(data) +
                " bytes of data: " + std::to_string(data - 32767) +
                " bytes over the limit of 32767; split it into parts");
}
