#include "tyset/hyphenate.h"

#include <cstring>
#include <hyphen.h>

#include "common/tool_text.h"
#include "picture/picture.h"

namespace tyset_tool {

const char* const c_hyphen_dictionary = "/usr/share/hyphen/hyph_en_US.dic";

namespace aux_hyphenate {

bool is_latin_letter(uint32_t u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
         (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7);
}

uint32_t lower(uint32_t u) {
  // ß and ÿ have no capital in this range.
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
    return u + 0x20;
  return u;
}

} // namespace aux_hyphenate

struct hyphenator::dictionary {
  HyphenDict* m_dict = nullptr;
  bool m_latin1 = false; // else UTF-8
  ~dictionary() {
    if (m_dict)
      hnj_hyphen_free(m_dict);
  }
};

hyphenator::hyphenator(const std::string& path) : m_dict(new dictionary) {
  m_dict->m_dict = hnj_hyphen_load(path.c_str());
  if (!m_dict->m_dict)
    throw tool_cli::tool_error(
        "cannot load the hyphenation patterns " + path +
        " (Debian packages them as hyphen-LANG: hyphen-en-us, hyphen-de, "
        "hyphen-fr...)");
  m_dict->m_latin1 = !m_dict->m_dict->utf8;
  if (m_dict->m_latin1 && strcmp(m_dict->m_dict->cset, "ISO8859-1") != 0 &&
      strcmp(m_dict->m_dict->cset, "ISO8859-15") != 0)
    throw tool_cli::tool_error("the hyphenation patterns " + path + " are in " +
                               m_dict->m_dict->cset +
                               ", which tyset does not read (UTF-8 or "
                               "ISO8859-1 only)");
}

hyphenator::~hyphenator() = default;

bool hyphenator::is_letter(uint8_t glyph) {
  return aux_hyphenate::is_latin_letter(tool_text::cp437_to_unicode(glyph));
}

std::vector<size_t> hyphenator::points(const std::string& word) const {
  using namespace aux_hyphenate;
  std::vector<size_t> out;
  std::string lower_word; // in the patterns' own character set
  for (char c : word) {
    uint32_t u = tool_text::cp437_to_unicode(uint8_t(c));
    if (!is_latin_letter(u))
      return out;
    u = lower(u);
    if (m_dict->m_latin1)
      lower_word += char(u);
    else
      tool_text::append_utf8(u, &lower_word);
  }
  // The patterns' own minimums: two letters before a break, three after.
  const size_t left = 2, right = 3, letters = word.size();
  if (letters < left + right)
    return out;
  std::vector<char> marks(lower_word.size() + 5);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  int failed = hnj_hyphen_hyphenate2(m_dict->m_dict, lower_word.c_str(),
                                     int(lower_word.size()), marks.data(),
                                     nullptr, &rep, &pos, &cut);
  // For UTF-8 patterns libhyphen gives one mark per character. A place
  // with a replacement rule (non-standard hyphenation, such as the old
  // German ck to k-k) is not taken: the page cannot respell a word.
  if (!failed)
    for (size_t i = left; i + right <= letters; ++i)
      if ((marks[i - 1] & 1) && !(rep && rep[i - 1]))
        out.push_back(i);
  if (rep) {
    for (size_t i = 0; i < lower_word.size(); ++i)
      free(rep[i]);
    free(rep);
    free(pos);
    free(cut);
  }
  return out;
}

} // namespace tyset_tool
