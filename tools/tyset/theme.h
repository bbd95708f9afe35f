// The look of an article: page geometry and the colours of every kind of
// text, read from a small TOML file so that each section can have its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/tool_diagnostic.h"

namespace tyset_tool {

// A colour pair; -1 inherits from the text around it.
struct style {
  int m_fg = -1;
  int m_bg = -1;
};

enum class alignment { left, center, right };

struct heading_style {
  style m_style;
  alignment m_align = alignment::left;
  bool m_band = false;     // the background spans the text's whole width
  uint8_t m_underline = 0; // glyph repeated under the heading, 0 for none
  style m_underline_style;
  // Level 1 only: a FIGlet font drawn in large letters, and the glyph that
  // replaces each of its marks (0 keeps the font's own characters).
  std::string m_font;
  uint8_t m_font_fill = 0;
};

struct theme {
  // The page: its width and the margins around the text, in cells.
  int m_width = 80;
  int m_margin_left = 3, m_margin_right = 3;
  int m_margin_top = 1, m_margin_bottom = 1;
  int m_block_gap = 1; // blank rows between blocks
  bool m_justify = false;
  bool m_hyphenate = false;
  // Whose hyphenation patterns: /usr/share/hyphen/hyph_LANG.dic. An
  // article's front matter may name its own.
  std::string m_language = "en_US";
  // Characters without a glyph are set as '?' rather than being errors.
  bool m_lossy = false;

  style m_text{7, 0};         // the page itself: body text on its background
  heading_style m_heading[3]; // levels 1, 2, and 3 and below
  style m_emphasis, m_strong, m_code, m_link;
  // Text mode has no line through a letter: struck text is a colour.
  style m_strikethrough;
  style m_code_block;
  style m_quote, m_quote_bar;
  uint8_t m_quote_bar_glyph = 0xDD; // ▌
  style m_rule;
  uint8_t m_rule_glyph = 0xC4; // ─
  style m_bullet;
  std::vector<uint8_t> m_bullets; // by depth, repeating
  // A task's box is [ ] when open and holds this glyph when done.
  uint8_t m_task_done_glyph = 0xFB; // √
  style m_table_border, m_table_header;
  bool m_table_header_rule = true; // ╞═╪═╡ under the header row
  bool m_table_row_rules = false;  // ├─┼─┤ between the other rows
  style m_caption;
  std::string m_links_title = "Links";
  style m_links_title_style, m_links;
  // The footnotes, gathered after the text and before the links.
  std::string m_notes_title = "Notes";
  style m_notes_title_style, m_notes;

  theme();
};

// Reads a theme: keys missing from the file keep the built-in look, and so
// do bad ones, each of which adds an error to *errors with its line,
// column and key, quoting the value. `dir` is where a font named by a
// relative path is looked for.
theme parse_theme(const std::string& toml_text, const std::string& dir,
                  std::vector<tool_cli::diagnostic>* errors);

// The same, throwing tool_cli::tool_error with the first error (and how
// many more there are).
theme parse_theme(const std::string& toml_text, const std::string& dir);

// Every key a theme may set, "table.key", and what it sets in th as text
// ("" for no key), so that two themes compare key by key.
std::vector<std::string> theme_key_names();
std::string theme_key_value(const theme& th, const std::string& name);

// The usual folders of FIGlet fonts and of hyphenation patterns.
extern const char* const c_figlet_dir;
extern const char* const c_hyphen_dir;

// A language code as a theme or front matter gives it ("en_US", "de",
// "pt-BR"), and the file of its patterns in c_hyphen_dir.
bool valid_language(const std::string& code);
std::string hyphenation_patterns_for(const std::string& code);

} // namespace tyset_tool
