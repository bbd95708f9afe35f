// Front matter at the top of an article: YAML or TOML, read for the title,
// byline and language, and never drawn.
#include <gtest/gtest.h>

#include <fstream>

#include "tyset/front_matter.h"
#include "tyset/hyphenate.h"
#include "tyset/theme.h"
#include "tyset_test_util.h"

using namespace tyset_tool;
using picture_test::text_dump;
using tyset_test::diagnostics_of;
using tyset_test::errors_of;
using tyset_test::narrow_theme;
using tyset_test::set;
using tyset_test::warnings_of;

// Feeds articles with YAML or TOML front matter to read_front_matter, and whole articles to set(),
// to fix what is taken from the block and where faults are reported. YAML is read line by line, so
// a line that is not understood costs a warning and the rest still counts; TOML that does not
// parse gives an error and no fields at all. Positions refer to the article as written, so the
// block's lines must be counted even though they are not drawn. The language read here picks the
// hyphenation patterns that the last part of the tests uses.
TEST(tyset_front_matter, simple_lines_give_the_title_byline_and_language) {
  struct {
    const char* m_name;
    std::string m_markdown;
    const char* m_title;
    const char* m_byline;
    const char* m_language;
    // Lines taken by the block with both fences: three keys between two fences make 5. It is 0
    // when there is no front matter, and is still counted when the block has errors.
    int m_lines;
    const char* m_diagnostics; // errors, then warnings
  } cases[] = {
      {"YAML, plain and in both quotes",
       "---\ntitle: The \"grid\"\nauthor: 'Ann''s'\nlanguage: \"de\"\n---\n"
       "text",
       "The \"grid\"", "Ann's", "de", 5, ""},
      {"YAML ends at ... too; other keys and comments are left alone",
       "---\n# note\ndate: 2026-12-18\nbyline: B # who\n...\n", "", "B", "", 5,
       ""},
      {"YAML beyond key: value is left out with a warning",
       "---\ntitle: T\ntags:\n  - a\nx: [1, 2]\n---\n", "T", "", "", 6,
       "3:1: front matter: only simple key: value lines are read; this line "
       "is left out\n"
       "4:1: front matter: only simple key: value lines are read; this line "
       "is left out\n"
       "5:1: front matter: only simple key: value lines are read; this line "
       "is left out\n"},
      {"TOML through toml++, after a byte order mark and with CRLF",
       "\xEF\xBB\xBF+++\r\ntitle = \"T\"\r\nbyline = 'B'\r\n+++\r\nx", "T", "B",
       "", 4, ""},
      {"TOML that does not parse is an error at its line",
       "+++\ntitle = \"T\"\nbyline = \n+++\n", "", "", "", 4,
       "3:10: front matter: Error while parsing key-value pair: expected "
       "value, "
       "saw '\\n'\n"},
      {"TOML's string left open", "+++\ntitle = \"T\nbyline = \"B\"\n+++\n", "",
       "", "", 4, "2:11: front matter: the string is not closed on its line\n"},
      {"TOML nested past the guard's depth is refused before toml++ sees it",
       "+++\nx = " + std::string(100, '[') + "\n+++\n", "", "", "", 3,
       "2:69: front matter: nested more than 64 levels deep (tables, arrays, "
       "inline tables and dotted keys)\n"},
      {"TOML's title must be a text", "+++\ntitle = 3\n+++\n", "", "", "", 3,
       "2:9: front matter: title is a text in quotes\n"},
      {"a language that could be a path is refused",
       "---\nlanguage: ../x\n---\n", "", "", "", 3,
       "0:0: front matter: language \"../x\" is not a code such as \"en_US\" "
       "or \"de\"\n"},
      {"a fence never closed is no front matter", "---\ntitle: T\n", "", "", "",
       0, ""},
      {"a fence that is not on the first line is no front matter",
       "\n---\ntitle: T\n---\n", "", "", "", 0, ""},
  };
  // The nesting case shows how a column is reached: "x = " takes four, so the 65th bracket, the
  // first past 64 levels, is at column 69.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    front_matter fm = read_front_matter(c.m_markdown);
    EXPECT_EQ(fm.m_title, c.m_title);
    EXPECT_EQ(fm.m_byline, c.m_byline);
    EXPECT_EQ(fm.m_language, c.m_language);
    EXPECT_EQ(fm.m_lines, c.m_lines);
    EXPECT_EQ(diagnostics_of(fm.m_errors) + diagnostics_of(fm.m_warnings),
              c.m_diagnostics);
  }
}

TEST(tyset_front_matter,
     is_not_drawn_and_the_lines_after_it_keep_their_numbers) {
  for (const char* fm : {"---\ntitle: T\nbyline: B\n---\n",
                         "+++\ntitle = \"T\"\nbyline = \"B\"\n+++\n"}) {
    SCOPED_TRACE(fm);
    typeset_result r =
        set(std::string(fm) + "# Head\n\nx <b>y</b>\n", narrow_theme());
    ASSERT_EQ(errors_of(r), "");
    EXPECT_EQ(text_dump(r.m_picture), "        Head\n"
                                      "        ════\n"
                                      "\n"
                                      " x <b>y</b>\n");
    EXPECT_EQ(r.m_title, "T");
    EXPECT_EQ(r.m_byline, "B");
    EXPECT_EQ(warnings_of(r), "7:3: raw HTML is shown as text\n");
  }
  // Its characters are the article's: the menus show them.
  typeset_result r = set("---\ntitle: Caf\u00e9 \u2603\n---\n", narrow_theme());
  EXPECT_EQ(errors_of(r), "2:13: U+2603 (\u2603) has no glyph in code page "
                          "437\n");
}

TEST(tyset_front_matter, language_names_the_patterns_file) {
  EXPECT_EQ(hyphenation_patterns_for("de"), "/usr/share/hyphen/hyph_de.dic");
  // A hyphen in the code becomes an underscore in the file name.
  EXPECT_EQ(hyphenation_patterns_for("pt-BR"),
            "/usr/share/hyphen/hyph_pt_BR.dic");
  // The code becomes part of a path, so separators and dots are refused, as are an empty code, a
  // space and a leading digit.
  for (const char* bad : {"", "../de", "de/x", "d e", "1de"})
    EXPECT_FALSE(valid_language(bad)) << bad;
}

TEST(tyset_front_matter, german_patterns_break_words_with_umlauts) {
  std::string path = hyphenation_patterns_for("de_DE");
  // The patterns are a system package that may not be installed; then there is nothing to test
  // against.
  if (!std::ifstream(path))
    GTEST_SKIP() << "no German patterns at " << path << " (hyphen-de)";
  hyphenator h(path);
  theme t = narrow_theme();
  t.m_hyphenate = true;
  // "aaaaaaaaaa Überra-" is exactly the 18 columns of text, so it fits only if Ü, two bytes in
  // UTF-8, counts as one column.
  typeset_result r =
      set("aaaaaaaa Silbentrennung aaaaaaaaaa Überraschung", t, nullptr, &h);
  ASSERT_EQ(errors_of(r), "");
  EXPECT_EQ(text_dump(r.m_picture), " aaaaaaaa Silben-\n"
                                    " trennung\n"
                                    " aaaaaaaaaa Überra-\n"
                                    " schung\n");
}

TEST(tyset_front_matter, lossy_is_true_or_false) {
  struct {
    const char* m_markdown;
    bool m_lossy;
    const char* m_errors;
  } cases[] = {
      {"---\nlossy: true\n---\n", true, ""},
      {"---\nLossy: false\n---\n", false, ""},
      {"---\nlossy:  yes\n---\n", false,
       "2:9: front matter: lossy is true or false\n"},
      {"+++\nlossy = true\n+++\n", true, ""},
      {"+++\nlossy = \"true\"\n+++\n", false,
       "2:9: front matter: lossy is true or false\n"},
  };
  // Both refusals point at the value, not the key: "yes" after two spaces and the opening quote in
  // TOML are each at column 9. A refused value leaves m_lossy false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_markdown);
    front_matter fm = read_front_matter(c.m_markdown);
    EXPECT_EQ(fm.m_lossy, c.m_lossy);
    EXPECT_EQ(diagnostics_of(fm.m_errors), c.m_errors);
  }
}
