#include "hyphenate.h"

#include <hyphen.h>

#include "picture.h"

namespace tyset_tool {

const char* const c_hyphen_dictionary = "/usr/share/hyphen/hyph_en_US.dic";

struct hyphenator::dictionary {
  HyphenDict* m_dict = nullptr;
  ~dictionary() {
    if (m_dict)
      hnj_hyphen_free(m_dict);
  }
};

hyphenator::hyphenator(const std::string& path) : m_dict(new dictionary) {
  m_dict->m_dict = hnj_hyphen_load(path.c_str());
  if (!m_dict->m_dict)
    throw tool_cli::tool_error("cannot load the hyphenation patterns " + path +
                               " (Debian package hyphen-en-us)");
}

hyphenator::~hyphenator() = default;

std::vector<size_t> hyphenator::points(const std::string& word) const {
  std::vector<size_t> out;
  std::string lower = word;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    else if (c < 'a' || c > 'z')
      return out;
  }
  // The patterns' own minimums: two letters before a break, three after.
  const size_t left = 2, right = 3;
  if (lower.size() < left + right)
    return out;
  std::vector<char> marks(lower.size() + 5);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  int failed =
      hnj_hyphen_hyphenate2(m_dict->m_dict, lower.c_str(), int(lower.size()),
                            marks.data(), nullptr, &rep, &pos, &cut);
  // Replacement rules (non-standard hyphenation) are not used in English.
  if (rep) {
    for (size_t i = 0; i < lower.size(); ++i)
      free(rep[i]);
    free(rep);
    free(pos);
    free(cut);
  }
  if (failed)
    return out;
  for (size_t i = left; i + right <= lower.size(); ++i)
    if (marks[i - 1] & 1)
      out.push_back(i);
  return out;
}

} // namespace tyset_tool
