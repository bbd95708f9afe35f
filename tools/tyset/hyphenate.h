// Where a word may be broken across lines, from the hyphenation patterns
// Debian ships (hyphen-en-us, hyphen-de, ...) through libhyphen.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tyset_tool {

extern const char* const c_hyphen_dictionary; // the English patterns

class hyphenator {
public:
  // Throws tool_cli::tool_error when the patterns cannot be loaded.
  explicit hyphenator(const std::string& dictionary = c_hyphen_dictionary);
  ~hyphenator();
  hyphenator(const hyphenator&) = delete;
  hyphenator& operator=(const hyphenator&) = delete;

  // Whether a code page 437 glyph is a letter the patterns may weigh:
  // ASCII's, and the accented Latin ones (é, ä, ß...).
  static bool is_letter(uint8_t glyph);

  // The positions i (1 <= i < word.size()) at which the word, in code
  // page 437, may be broken before its character i, with a hyphen added.
  // A word with anything but letters, or a letter the patterns' character
  // set lacks, gives none.
  std::vector<size_t> points(const std::string& word) const;

private:
  struct dictionary;
  std::unique_ptr<dictionary> m_dict;
};

} // namespace tyset_tool
