// FIGlet fonts: large letters drawn with ordinary characters, for the top
// heading of an article. The format is a public plain-text one; glyphs are
// joined as the font's header asks: side by side, kerned (moved together
// until they touch) or smushed (one column further, where the font's rules
// let two marks share it).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tyset_tool {

class figlet_font {
public:
  // Throws tool_cli::tool_error saying what is wrong with the file.
  static figlet_font parse(const std::string& text);

  int height() const { return m_height; }
  bool has(uint32_t code) const { return m_glyphs.count(code) != 0; }

  // The rows of text set in this font, all of one width; the font's hard
  // blanks become spaces. Every character must be one the font has.
  std::vector<std::string> render(const std::u32string& text) const;
  int width_of(const std::u32string& text) const;

  // Text being set a character at a time, so that a line can grow a word
  // at a time without setting it again from its start.
  class setting {
  public:
    // As wide as render() makes the text so far.
    int width() const;

  private:
    friend class figlet_font;
    std::vector<std::string> m_rows;
    size_t m_previous_width = 0; // of the last glyph joined
  };
  setting start() const;
  // Joins one more character, which the font must have.
  void add(setting* s, char32_t c) const;
  // The rows as render() gives them.
  std::vector<std::string> finish(setting s) const;

private:
  char smush(char left, char right) const;

  int m_height = 0;
  bool m_kern = true, m_smush = false;
  int m_rules = 0; // the horizontal smushing rules, bits 0-5
  char m_hardblank = '$';
  std::map<uint32_t, std::vector<std::string>> m_glyphs;
};

} // namespace tyset_tool
