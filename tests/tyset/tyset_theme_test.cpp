// Themes in TOML, and the FIGlet fonts they may name.
#include <gtest/gtest.h>

#include <cstring>

#include "common/tool_file_io.h"
#include "picture/picture_test_util.h"
#include "tyset/figlet.h"
#include "tyset/theme.h"

using namespace tyset_tool;

// Parses one theme that touches most tables, then reads the fields back. Characters arrive as
// UTF-8 and are stored as code page 437 bytes, and colours may be names or numbers.
TEST(tyset_theme, keys_set_the_look_and_the_rest_stays_built_in) {
  theme t = parse_theme(R"(
[page]
width = 64
margin_left = 2
justify = true
[text]
fg = "white"
bg = "Blue"
[heading1]
font = "small"
fill = "█"
align = "left"
underline = ""
[heading2]
fg = 12
band = true
underline_fg = "dark_gray"
[list]
bullets = ["►", "∙"]
[quote]
bar = "│"
[links]
title = "See also"
[notes]
title = "Footnotes"
fg = "yellow"
[table]
fg = "cyan"
header_bg = "red"
header_rule = false
row_rules = true
[strikethrough]
fg = "brown"
)",
                        "/themes");
  EXPECT_EQ(t.m_width, 64);
  EXPECT_EQ(t.m_margin_left, 2);
  // Keys the text leaves out are compared with a fresh theme instead of a literal, so a change to
  // the built-in look does not break this test.
  EXPECT_EQ(t.m_margin_right, theme().m_margin_right);
  EXPECT_TRUE(t.m_justify);
  EXPECT_EQ(t.m_text.m_fg, 15);
  // The name was written "Blue", so the case of a colour name does not matter.
  EXPECT_EQ(t.m_text.m_bg, 1);
  // A bare font name is looked up in the FIGlet directory; the "/themes" passed in plays no part.
  EXPECT_EQ(t.m_heading[0].m_font, std::string(c_figlet_dir) + "/small.flf");
  EXPECT_EQ(t.m_heading[0].m_font_fill, 0xDB);
  EXPECT_EQ(t.m_heading[0].m_align, alignment::left);
  EXPECT_EQ(t.m_heading[0].m_underline, 0);
  EXPECT_EQ(t.m_heading[1].m_style.m_fg, 12);
  EXPECT_TRUE(t.m_heading[1].m_band);
  EXPECT_EQ(t.m_heading[1].m_underline_style.m_fg, 8);
  // One glyph per list depth, kept in the order written.
  EXPECT_EQ(t.m_bullets, (std::vector<uint8_t>{0x10, 0xF9}));
  EXPECT_EQ(t.m_quote_bar_glyph, 0xB3);
  EXPECT_EQ(t.m_links_title, "See also");
  EXPECT_EQ(t.m_notes_title, "Footnotes");
  EXPECT_EQ(t.m_notes.m_fg, 14);
  // [notes] fg colours the notes alone; the style of their title is a separate field and must not
  // follow it.
  EXPECT_EQ(t.m_notes_title_style.m_fg, theme().m_notes_title_style.m_fg);
  EXPECT_EQ(t.m_table_border.m_fg, 3);
  EXPECT_EQ(t.m_table_header.m_bg, 4);
  // Giving header_bg must leave the foreground of the same style as it was.
  EXPECT_EQ(t.m_table_header.m_fg, theme().m_table_header.m_fg);
  EXPECT_FALSE(t.m_table_header_rule);
  EXPECT_TRUE(t.m_table_row_rules);
  EXPECT_EQ(t.m_strikethrough.m_fg, 6);
  EXPECT_EQ(t.m_emphasis.m_fg, theme().m_emphasis.m_fg);
}

TEST(tyset_theme, the_annotated_example_is_the_built_in_look) {
  std::string path =
      std::string(TESSEL_SOURCE_DIR) + "/tools/tyset/examples/theme.toml";
  std::vector<uint8_t> bytes = tool_io::read_file(path);
  theme t = parse_theme(std::string(bytes.begin(), bytes.end()), "");
  const theme d;
  // Going through the names the theme code itself lists brings a newly added key into the
  // comparison without an edit here.
  for (const std::string& key : theme_key_names())
    EXPECT_EQ(theme_key_value(t, key), theme_key_value(d, key)) << key;
}

// Each key sets its own member and no other: a value that reads without
// error and changes the key is found among a few of every kind.
TEST(tyset_theme, every_key_sets_its_own_member) {
  // Tried in this order until one suits the key. For a colour, 30 is out of range and gives an
  // error, so 0 is tried next, and "red" serves where 0 is already the default. A key of a new
  // kind needs a value of that kind added here.
  const char* const candidates[] = {
      "30",        "0",        "true",       "false", "\"red\"",
      "\"black\"", "\"left\"", "\"center\"", "\"#\"", "\"\"",
      "[\"#\"]",   "\"de\"",   "\"mine\""};
  const theme d;
  const std::vector<std::string> keys = theme_key_names();
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // Splits a name such as page.width into its table and key, so that the text parsed becomes
    // [page] followed by width = 30.
    const size_t dot = key.find('.');
    bool changed = false;
    for (const char* value : candidates) {
      std::vector<tool_cli::diagnostic> errors;
      // Passing the errors vector makes faults collect there; without it the first unsuitable
      // candidate would throw and end the test.
      theme t = parse_theme("[" + key.substr(0, dot) + "]\n" +
                                key.substr(dot + 1) + " = " + value + "\n",
                            "", &errors);
      // A value equal to the default proves nothing, since a key that set no field at all would
      // look the same.
      if (!errors.empty() || theme_key_value(t, key) == theme_key_value(d, key))
        continue;
      changed = true;
      // Catches a key wired to its neighbour's field or to two fields at once.
      for (const std::string& other : keys)
        if (other != key) {
          EXPECT_EQ(theme_key_value(t, other), theme_key_value(d, other))
              << other << " = " << value;
        }
      break;
    }
    // Without this, a key that no candidate could change would pass unchecked.
    EXPECT_TRUE(changed);
  }
  EXPECT_EQ(theme_key_value(d, "page.nothing"), "");
}

// Three rules decide the path: a bare name goes to the system's FIGlet directory with .flf added,
// a relative file name is joined to the theme's directory, and an absolute path stays as written.
TEST(tyset_theme, font_paths_are_the_themes_own) {
  struct {
    const char* m_font;
    const char* m_path;
  } cases[] = {
      {"big", "/usr/share/figlet/big.flf"},
      {"fonts/mine.flf", "/themes/fonts/mine.flf"},
      {"mine.flf", "/themes/mine.flf"},
      {"/abs/x.flf", "/abs/x.flf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_font);
    theme t = parse_theme(
        std::string("[heading1]\nfont = \"") + c.m_font + "\"\n", "/themes");
    EXPECT_EQ(t.m_heading[0].m_font, c.m_path);
  }
}

// Each fault as "FILE:LINE:COLUMN: error: TABLE.KEY: message", quoting the
// value, and every fault of the file at once.
TEST(tyset_theme, faults_name_their_place_and_value) {
  // The place depends on the fault. An unknown key is reported where the key starts, a bad value
  // where the value starts: the 16 in "fg = 16" is at column 6. The margins fault concerns several
  // keys together and is put at 1:1. That case also leans on a default: 30 - 12 leaves 18 columns,
  // so the built-in right margin must be at least 3 to bring the text under 16.
  struct {
    const char* m_toml;
    const char* m_errors; // one line per error
  } cases[] = {
      {"[page]\nwidht = 70\n",
       "t.toml:2:1: error: page.widht: unknown key in [page] (did you mean "
       "'width'?)\n"},
      {"[page]\nwidht = 70\nhyphenat = true\nzzz = 1\n",
       "t.toml:2:1: error: page.widht: unknown key in [page] (did you mean "
       "'width'?)\n"
       "t.toml:3:1: error: page.hyphenat: unknown key in [page] (did you "
       "mean 'hyphenate'?)\n"
       "t.toml:4:1: error: page.zzz: unknown key in [page]\n"},
      {"[emphasys]\nfg = 3\n",
       "t.toml:1:2: error: unknown table [emphasys] (did you mean "
       "'emphasis'?)\n"},
      {"[colours]\n", "t.toml:1:2: error: unknown table [colours]\n"},
      {"text = 3\n", "t.toml:1:8: error: text: 3 is not a table: write [text] "
                     "above its keys\n"},
      {"[text]\nfg = \"mauve\"\n",
       "t.toml:2:6: error: text.fg: \"mauve\" is not a colour: a number from 0 "
       "to 15 or a name such as \"light cyan\"\n"},
      {"[text]\nfg = 16\n", "t.toml:2:6: error: text.fg: 16 is not a colour: "
                            "a number from 0 to 15 or a name such as "
                            "\"light cyan\"\n"},
      {"[code]\nbg = \"yellow\"\n",
       "t.toml:2:6: error: code.bg: \"yellow\": a background is one of the "
       "eight dark colours (black to light grey); the reader cannot show "
       "bright backgrounds\n"},
      {"[page]\nwidth = 81\n", "t.toml:2:9: error: page.width: 81 is not a "
                               "whole number from 20 to 80\n"},
      {"[page]\nwidth = 40.5\n", "t.toml:2:9: error: page.width: 40.5 is not "
                                 "a whole number from 20 to 80\n"},
      {"[page]\njustify = 1\n",
       "t.toml:2:11: error: page.justify: 1 is not true or false\n"},
      {"[rule]\nglyph = \"ab\"\n",
       "t.toml:2:9: error: rule.glyph: \"ab\" is not one character that code "
       "page 437 can draw, such as \"═\"\n"},
      {"[rule]\nglyph = \"\u2603\"\n",
       "t.toml:2:9: error: rule.glyph: \"\u2603\" is not one character that "
       "code page 437 can draw, such as \"═\"\n"},
      {"[list]\nbullets = []\n",
       "t.toml:2:11: error: list.bullets: an array is not a list of "
       "characters, one per depth, such as [\"•\", \"○\"]\n"},
      {"[links]\ntitle = \"See \u2603\"\n",
       "t.toml:2:9: error: links.title: \"See \u2603\" has a character that "
       "code page 437 cannot draw\n"},
      {"[notes]\ntitle = \"\u2603\"\n",
       "t.toml:2:9: error: notes.title: \"\u2603\" has a character that code "
       "page 437 cannot draw\n"},
      {"[page]\nlanguage = \"../../etc/x\"\n",
       "t.toml:2:12: error: page.language: \"../../etc/x\" is not a language "
       "code such as \"en_US\" or \"de\"\n"},
      {"[table]\nheader_bg = \"white\"\n",
       "t.toml:2:13: error: table.header_bg: \"white\": a background is one "
       "of the eight dark colours (black to light grey); the reader cannot "
       "show bright backgrounds\n"},
      {"[table]\nrow_rules = \"yes\"\n",
       "t.toml:2:13: error: table.row_rules: \"yes\" is not true or false\n"},
      {"[heading1]\nalign = \"right\"\n",
       "t.toml:2:9: error: heading1.align: \"right\" is not \"left\" or "
       "\"center\"\n"},
      {"[text]\nfg = \"a\\u0007b\"\n",
       "t.toml:2:6: error: text.fg: \"a\\x07b\" is not a colour: a number from "
       "0 to 15 or a name such as \"light cyan\"\n"},
      {"[text]\nfg = 99\nbg = \"white\"\n[rule]\nglyph = 3\n",
       "t.toml:2:6: error: text.fg: 99 is not a colour: a number from 0 to 15 "
       "or a name such as \"light cyan\"\n"
       "t.toml:3:6: error: text.bg: \"white\": a background is one of the "
       "eight dark colours (black to light grey); the reader cannot show "
       "bright backgrounds\n"
       "t.toml:5:9: error: rule.glyph: 3 is not a text in quotes\n"},
      {"[page]\nwidth = 30\nmargin_left = 12\n",
       "t.toml:1:1: error: page: the margins leave fewer than 16 columns of "
       "text on a page 30 wide\n"},
      {"[page\n", "t.toml:1:6: error: Error while parsing table header"},
      {"[text]\nfg = \"white\n",
       "t.toml:2:12: error: the string is not closed on its line\n"},
      {"[text]\nfg = \"bleu\"\n",
       "t.toml:2:6: error: text.fg: \"bleu\" is not a colour: a number from 0 "
       "to 15 or a name such as \"light cyan\" (did you mean 'blue'?)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_toml);
    std::vector<tool_cli::diagnostic> errors;
    // Only the collected faults matter here, so the returned theme is dropped.
    parse_theme(c.m_toml, "", &errors);
    std::string out;
    for (const auto& d : errors)
      out += tool_cli::format_diagnostic("t.toml", d) + "\n";
    // Compares just the beginning, because the message for a broken table header comes from the
    // TOML parser and its remaining words are not fixed here.
    EXPECT_EQ(out.substr(0, std::strlen(c.m_errors)), c.m_errors);
    // An expected text ending in a newline is complete, so the whole output must match and an
    // extra fault fails the case. Leave the newline off to check a beginning only. The expected
    // text must not be empty, as back() needs a character.
    if (std::string(c.m_errors).back() == '\n') {
      EXPECT_EQ(out, c.m_errors);
    }
  }
  // Thrown, the first error says how many follow.
  EXPECT_EQ(picture_test::error_of([] {
              parse_theme("[page]\nwidht = 70\nhyphenat = true\n", "");
            }),
            "line 2, column 1: page.widht: unknown key in [page] (did you "
            "mean 'width'?) (and 1 more)");
}

TEST(tyset_figlet, malformed_fonts_are_refused) {
  struct {
    const char* m_name;
    std::string m_font;
    const char* m_error;
  } cases[] = {
      {"no signature", "hello\n", "not a FIGlet font (no flf2a signature)"},
      {"no numbers", "flf2a$ x\n",
       "not a usable FIGlet font: line 1: the header lacks its numbers"},
      {"zero height", "flf2a$ 0 0 1 0 0\n",
       "not a usable FIGlet font: line 1: a height of 0 lines"},
      {"cut in the comments", "flf2a$ 1 1 1 0 3\none\n",
       "not a usable FIGlet font: line 2: the file ends in its comments"},
      {"cut in the glyphs", "flf2a$ 1 1 1 0 0\n$@\n!@\n",
       "not a usable FIGlet font: line 3: the file ends before the glyph of "
       "'\"'"},
      {"a line without its mark", "flf2a$ 1 1 1 0 0\n\n",
       "not a usable FIGlet font: line 2: a glyph line without its end mark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    EXPECT_EQ(picture_test::error_of([&] { figlet_font::parse(c.m_font); }),
              c.m_error);
  }
}

TEST(tyset_figlet, tagged_glyphs_are_read_after_the_required_ones) {
  // Height 1 and no comment lines, so each glyph takes a single line and the first one follows the
  // header directly.
  std::string f = "flf2a$ 1 1 3 0 0\n";
  // The 95 printable ASCII characters, space to tilde. The doubled @ marks the last line of a
  // glyph, which here is its only one.
  for (int c = 32; c < 127; ++c)
    f += "x@@\n";
  // Seven German letters complete the required set of 102. One glyph too few and the snowman's tag
  // line would be read as a glyph.
  for (int i = 0; i < 7; ++i)
    f += "g@@\n";
  f += "0x2603 snowman\n*@@\n";
  figlet_font font = figlet_font::parse(f);
  // 196 is Ä, the first of the seven, which have no tags and are known by their position alone.
  EXPECT_TRUE(font.has(196));
  EXPECT_TRUE(font.has(0x2603));
  // A code next to the tagged one shows that has() does not simply accept everything beyond the
  // required set.
  EXPECT_FALSE(font.has(0x2604));
  // One string per line of the font's height, with the end marks removed.
  EXPECT_EQ(font.render(U"\u2603"), std::vector<std::string>{"*"});
}
