/*
 * Finds the block of facts at the top of a Markdown article, reads it, and can blank its lines.
 * read_front_matter tests the first line, looks for the closing fence among the ranges from
 * lines_of, and hands what lies between to read_yaml or read_toml. Both fill one front_matter
 * through field_of and is_lossy_key and add faults to its lists. Its m_lines then tells
 * without_front_matter how much to empty, so that needs the same text the block was read from.
 */
#include "tyset/front_matter.h"

#include <algorithm>

#include <toml++/toml.h>

#include "common/toml_guard.h"
#include "tyset/theme.h"

namespace tyset_tool {

namespace aux_front_matter {

struct source_line {
  size_t m_begin, m_end; // the line's bytes, its end of line excluded
};

std::vector<source_line> lines_of(const std::string& text, size_t from) {
  std::vector<source_line> out;
  size_t at = from;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // On an empty line text[end - 1] would lie before the line, and at offset 0 before the text
    // itself.
    size_t trimmed = end > at && text[end - 1] == '\r' ? end - 1 : end;
    out.push_back({at, trimmed});
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos)
    return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The field a key fills, or null for a key left alone.
std::string* field_of(std::string key, front_matter* fm) {
  // Only ASCII capitals are folded, so Title matches too. Of several YAML lines for one field, the
  // last wins.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  if (key == "title")
    return &fm->m_title;
  if (key == "byline" || key == "author")
    return &fm->m_byline;
  if (key == "language" || key == "lang")
    return &fm->m_language;
  return nullptr;
}

bool is_lossy_key(std::string key) {
  for (char& c : key)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return key == "lossy";
}

const char c_lossy_fault[] = "front matter: lossy is true or false";

// A YAML scalar as written on one line: plain, 'single' ('' is a quote)
// or "double" (with \" and \\); false for anything more.
bool yaml_scalar(const std::string& v, std::string* out) {
  if (v.empty())
    return false;
  char q = v[0];
  if (q != '"' && q != '\'') {
    // A block, list or mapping starts here: not a simple value.
    if (v == "|" || v == ">" || v[0] == '[' || v[0] == '{' || v[0] == '&' ||
        v[0] == '*' || v[0] == '!')
      return false;
    // A # opens a comment only after a space: C# notes #1 becomes C# notes.
    size_t hash = v.find(" #");
    *out = trim(hash == std::string::npos ? v : v.substr(0, hash));
    return true;
  }
  out->clear();
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == q) {
      if (q == '\'' && i + 1 < v.size() && v[i + 1] == '\'') {
        *out += '\'';
        ++i;
        continue;
      }
      // After the closing quote only blanks or a comment may follow: "a" # b gives a, while "a" b
      // is refused.
      std::string rest = trim(v.substr(i + 1));
      return rest.empty() || rest[0] == '#';
    }
    if (q == '"' && c == '\\' && i + 1 < v.size() &&
        (v[i + 1] == '"' || v[i + 1] == '\\'))
      c = v[++i];
    *out += c;
  }
  return false; // never closed
}

void read_yaml(const std::string& text, const std::vector<source_line>& lines,
               size_t first, size_t last, front_matter* fm) {
  for (size_t i = first; i < last; ++i) {
    int number = int(i) + 1;
    std::string l =
        text.substr(lines[i].m_begin, lines[i].m_end - lines[i].m_begin);
    std::string t = trim(l);
    if (t.empty() || t[0] == '#')
      continue;
    // The key must start in the first column: an indented line leaves k at 0 and gets the warning.
    // The colon needs a blank or the line's end after it, so a:b is no pair either.
    size_t k = 0;
    while (k < l.size() && is_key_char(l[k]))
      ++k;
    std::string value;
    bool simple = k > 0 && k < l.size() && l[k] == ':' &&
                  (k + 1 == l.size() || l[k + 1] == ' ' || l[k + 1] == '\t');
    if (simple)
      simple = yaml_scalar(trim(l.substr(k + 1)), &value);
    if (!simple) {
      fm->m_warnings.push_back(
          {number, 1,
           "front matter: only simple key: value lines are read; this line "
           "is left out"});
      continue;
    }
    if (is_lossy_key(l.substr(0, k))) {
      // Only lower-case true and false count. The column reported is the value's: in "lossy: yes"
      // k is 5, the value starts at index 6, and the column is 7.
      if (value == "true" || value == "false")
        fm->m_lossy = value == "true";
      else
        fm->m_errors.push_back({number,
                                int(l.find_first_not_of(" \t", k + 1)) + 1,
                                c_lossy_fault});
    } else if (std::string* field = field_of(l.substr(0, k), fm)) {
      *field = value;
    }
  }
}

void read_toml(const std::string& body, int first_line, front_matter* fm) {
  // Deep or sprawling TOML would take the library's stack and memory.
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(body, &fault)) {
    fm->m_errors.push_back(
        {fault.m_line > 0 ? first_line + fault.m_line - 1 : 0, fault.m_column,
         "front matter: " + fault.m_message});
    return;
  }
  toml::table root;
  try {
    root = toml::parse(body);
  } catch (const toml::parse_error& e) {
    fm->m_errors.push_back(
        {first_line + int(e.source().begin.line) - 1,
         int(e.source().begin.column),
         "front matter: " +
             tool_toml::parse_error_message(body, int(e.source().begin.line),
                                            int(e.source().begin.column),
                                            std::string(e.description()))});
    return;
  }
  // Only top-level keys are looked at, so a title inside a [book] table is not taken.
  for (const auto& [key, node] : root) {
    int line = first_line + int(node.source().begin.line) - 1;
    if (is_lossy_key(std::string(key.str()))) {
      if (node.is_boolean())
        fm->m_lossy = *node.value<bool>();
      else
        fm->m_errors.push_back(
            {line, int(node.source().begin.column), c_lossy_fault});
      continue;
    }
    std::string* field = field_of(std::string(key.str()), fm);
    if (!field)
      continue;
    if (!node.is_string()) {
      fm->m_errors.push_back(
          {line, int(node.source().begin.column),
           "front matter: " + std::string(key.str()) + " is a text in quotes"});
      continue;
    }
    *field = *node.value<std::string>();
  }
}

} // namespace aux_front_matter

front_matter read_front_matter(const std::string& markdown) {
  using namespace aux_front_matter;
  front_matter fm;
  size_t from = markdown.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // Most articles have none, as their first line says before the whole
  // text is split into lines.
  const size_t first_end = std::min(markdown.find('\n', from), markdown.size());
  const size_t first_size =
      first_end - from -
      (first_end > from && markdown[first_end - 1] == '\r' ? 1 : 0);
  const std::string first = trim(markdown.substr(from, first_size));
  if (first != "---" && first != "+++")
    return fm;
  std::vector<source_line> lines = lines_of(markdown, from);
  auto text_of = [&](size_t i) {
    return trim(
        markdown.substr(lines[i].m_begin, lines[i].m_end - lines[i].m_begin));
  };
  if (lines.empty())
    return fm;
  std::string fence =
      markdown.substr(lines[0].m_begin, lines[0].m_end - lines[0].m_begin);
  fence = trim(fence);
  if (fence != "---" && fence != "+++")
    return fm;
  size_t close = 1;
  // A YAML block may also end at "...", a TOML one only at "+++". If no closing fence is found,
  // m_lines stays 0 and the article counts as having no front matter.
  for (; close < lines.size(); ++close) {
    std::string t = text_of(close);
    if (t == fence || (fence == "---" && t == "..."))
      break;
  }
  if (close == lines.size())
    return fm;
  // Set before the readers run, so without_front_matter empties the block even when its content is
  // faulty.
  fm.m_lines = int(close) + 1;
  if (fence == "---") {
    read_yaml(markdown, lines, 1, close, &fm);
  } else {
    size_t begin = close > 1 ? lines[1].m_begin : lines[close].m_begin;
    read_toml(markdown.substr(begin, lines[close].m_begin - begin), 2, &fm);
  }
  if (!fm.m_language.empty() && !valid_language(fm.m_language)) {
    // The language's own line is not kept, hence 0, 0. Once cleared, it counts as not given.
    fm.m_errors.push_back({0, 0,
                           "front matter: language \"" + fm.m_language +
                               "\" is not a code such as \"en_US\" or "
                               "\"de\""});
    fm.m_language.clear();
  }
  return fm;
}

std::string without_front_matter(const std::string& markdown,
                                 const front_matter& fm) {
  if (fm.m_lines == 0)
    return markdown;
  size_t at = 0;
  for (int l = 0; l < fm.m_lines && at != std::string::npos; ++l) {
    at = markdown.find('\n', at);
    if (at != std::string::npos)
      ++at;
  }
  return std::string(size_t(fm.m_lines), '\n') +
         (at == std::string::npos ? "" : markdown.substr(at));
}

} // namespace tyset_tool
