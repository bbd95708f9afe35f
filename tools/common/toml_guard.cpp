#include "common/toml_guard.h"

#include <cstdint>
#include <vector>

namespace tool_toml {

namespace {

// One pass over the text that follows only what decides nesting and
// counts what the parser will make of it: where a
// key is read (its dots open tables), where a value is read (its brackets
// open arrays and inline tables), and what is string or comment.
class depth_scan {
public:
  explicit depth_scan(const std::string& text) : m_t(text) {}

  // The offset of the first character that opens one level too many or
  // starts one value too many (m_too_many), or npos.
  size_t find_fault() {
    while (m_i < m_t.size()) {
      const char c = m_t[m_i];
      if (c == '\n') {
        if (m_open.empty())
          m_mode = line_start;
        m_i++;
      } else if (c == '#') {
        while (m_i < m_t.size() && m_t[m_i] != '\n')
          m_i++;
      } else if (c == '"' || c == '\'') {
        skip_string();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        m_i++;
      } else if (m_mode == line_start && c == '[' && m_open.empty()) {
        if (!read_header())
          return m_i;
      } else {
        if (m_mode == line_start) {
          m_mode = key;
          m_level = m_table_level;
        }
        if (!step(c))
          return m_i;
        m_i++;
      }
    }
    return std::string::npos;
  }

private:
  enum mode_t { line_start, key, value, after_value };
  struct open_t {
    char m_close;
    int m_level; // the levels open around its contents
  };

  // One character of a key or value; false when it opens a level too
  // many.
  bool step(char c) {
    if (c == ',' && !m_open.empty()) {
      if (m_open.back().m_close == ']' && !count_value())
        return false;
      m_level = m_open.back().m_level;
      m_mode = m_open.back().m_close == ']' ? value : key;
    } else if ((c == ']' || c == '}') && !m_open.empty() &&
               m_open.back().m_close == c) {
      m_open.pop_back();
      m_level = m_open.empty() ? m_table_level : m_open.back().m_level;
      m_mode = after_value;
    } else if (m_mode == key && c == '.') {
      return ++m_level <= c_toml_depth_max;
    } else if (m_mode == key && c == '=') {
      if (!count_value())
        return false;
      m_mode = value;
    } else if (m_mode == value && (c == '[' || c == '{')) {
      if (++m_level > c_toml_depth_max)
        return false;
      m_open.push_back({c == '[' ? ']' : '}', m_level});
      m_mode = c == '[' ? value : key;
    }
    return true;
  }

  // [a.b.c] or [[a.b.c]]: each part is a table, the array of tables one
  // level more. Leaves m_i past the header, or at the dot too many.
  bool read_header() {
    int level = 0;
    m_i++;
    if (m_i < m_t.size() && m_t[m_i] == '[') {
      level++;
      m_i++;
    }
    level++;
    while (m_i < m_t.size() && m_t[m_i] != ']' && m_t[m_i] != '\n') {
      if (m_t[m_i] == '"' || m_t[m_i] == '\'') {
        skip_string();
        continue;
      }
      if (m_t[m_i] == '.' && ++level > c_toml_depth_max)
        return false;
      m_i++;
    }
    m_table_level = level;
    m_mode = after_value;
    return count_value();
  }

  // Keys, array elements after the first and tables: what the parsed
  // document holds, give or take one per array.
  bool count_value() {
    m_too_many = ++m_values > c_toml_values_max;
    return !m_too_many;
  }

  // "basic", 'literal', """multi-line basic""" or '''multi-line literal''';
  // one left open ends at its line's end (multi-line: at the text's), which
  // the library then reports.
  void skip_string() {
    const char q = m_t[m_i];
    const std::string three(3, q);
    const bool multi = m_t.compare(m_i, 3, three) == 0;
    m_i += multi ? 3 : 1;
    while (m_i < m_t.size()) {
      const char c = m_t[m_i];
      if (c == '\\' && q == '"') {
        m_i += 2;
      } else if (multi && m_t.compare(m_i, 3, three) == 0) {
        // Up to two quotes more belong to the string: """a""""" is a"".
        m_i += 3;
        for (int extra = 0; extra < 2 && m_i < m_t.size() && m_t[m_i] == q;
             extra++)
          m_i++;
        return;
      } else if (!multi && (c == q || c == '\n')) {
        m_i += c == q;
        return;
      } else {
        m_i++;
      }
    }
  }

  const std::string& m_t;
  size_t m_i = 0;
  mode_t m_mode = line_start;
  int m_table_level = 0; // the levels of the last [table] header
  int m_level = 0;       // the levels open around what is read now
  size_t m_values = 0;

public:
  bool m_too_many = false;

private:
  std::vector<open_t> m_open;
};

// Line and column (in characters, counting each UTF-8 sequence once) of an
// offset.
void locate(const std::string& text, size_t offset, toml_fault* out) {
  out->m_line = 1;
  out->m_column = 1;
  for (size_t i = 0; i < offset; i++) {
    if (text[i] == '\n') {
      out->m_line++;
      out->m_column = 1;
    } else if ((uint8_t(text[i]) & 0xC0) != 0x80) {
      out->m_column++;
    }
  }
}

// The offset of a line and column (from 1, in characters), or npos when the
// text has no such line.
size_t offset_of(const std::string& text, int line, int column) {
  size_t i = 0;
  for (int l = 1; l < line; l++) {
    i = text.find('\n', i);
    if (i == std::string::npos)
      return i;
    i++;
  }
  for (int c = 1; c < column && i < text.size(); i++)
    if (i + 1 >= text.size() || (uint8_t(text[i + 1]) & 0xC0) != 0x80)
      c++;
  return i;
}

// Whether the text up to `end` leaves a one-line string ("basic" or
// 'literal') open; comments and multi-line strings are passed over.
bool one_line_string_open(const std::string& text, size_t end) {
  size_t i = 0;
  while (i < end) {
    const char c = text[i];
    if (c == '#') {
      while (i < end && text[i] != '\n')
        i++;
    } else if (c == '"' || c == '\'') {
      const std::string three(3, c);
      const bool multi = text.compare(i, 3, three) == 0;
      i += multi ? 3 : 1;
      for (;; i++) {
        if (i >= end)
          return !multi;
        if (text[i] == '\\' && c == '"')
          i++;
        else if (multi ? text.compare(i, 3, three) == 0 : text[i] == c)
          break;
        else if (!multi && text[i] == '\n')
          return true;
      }
      i += multi ? 3 : 1;
    } else {
      i++;
    }
  }
  return false;
}

} // namespace

std::string parse_error_message(const std::string& text, int line, int column,
                                const std::string& description) {
  // The library reads a string's end of line as a control character in it.
  if (description.compare(0, 19, "Error while parsing") != 0 ||
      description.find("string:") == std::string::npos)
    return description;
  size_t at = offset_of(text, line, column);
  if (at == std::string::npos || at > text.size())
    at = text.size();
  const bool line_end =
      at == text.size() || text[at] == '\n' || text[at] == '\r';
  if (line_end && one_line_string_open(text, at))
    return "the string is not closed on its line";
  return description;
}

bool try_check_toml_source(const std::string& text, toml_fault* out) {
  if (text.size() > c_toml_size_max) {
    *out = toml_fault{};
    out->m_message = std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(c_toml_size_max) +
                     " bytes a configuration source may hold";
    return false;
  }
  depth_scan scan(text);
  const size_t at = scan.find_fault();
  if (at == std::string::npos)
    return true;
  locate(text, at, out);
  if (scan.m_too_many)
    out->m_message = "more than " + std::to_string(c_toml_values_max) +
                     " values (keys, array elements and tables)";
  else
    out->m_message = "nested more than " + std::to_string(c_toml_depth_max) +
                     " levels deep (tables, arrays, inline tables and "
                     "dotted keys)";
  return false;
}

} // namespace tool_toml
