// Where an English word may be broken across lines, from the hyphenation
// patterns Debian ships (hyphen-en-us) through libhyphen.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tyset_tool {

extern const char* const c_hyphen_dictionary;

class hyphenator {
public:
  // Throws tool_cli::tool_error when the patterns cannot be loaded.
  explicit hyphenator(const std::string& dictionary = c_hyphen_dictionary);
  ~hyphenator();
  hyphenator(const hyphenator&) = delete;
  hyphenator& operator=(const hyphenator&) = delete;

  // The positions i (1 <= i < word.size()) at which the word may be broken
  // before its character i, with a hyphen added. Only words of ASCII
  // letters are hyphenated; any other word gives none.
  std::vector<size_t> points(const std::string& word) const;

private:
  struct dictionary;
  std::unique_ptr<dictionary> m_dict;
};

} // namespace tyset_tool
