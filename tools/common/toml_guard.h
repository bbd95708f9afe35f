// The check every TOML source passes before the TOML library parses it.
// The library parses nested tables and arrays by recursion, so a small
// file of deep nesting overflows the stack, and its nodes take many times
// the text's size in memory; configuration sources are a few kilobytes
// and a few levels deep, so far larger or deeper text is refused here.
#pragma once

#include <cstddef>
#include <string>

namespace tool_toml {

// The most text of one TOML source (a menu, a section, a theme).
const size_t c_toml_size_max = size_t(1) << 20;
// The most tables and arrays open around any value: every level of a
// [table.header], of a dotted key, of an [array] and of an {inline table}.
const int c_toml_depth_max = 64;
// The most values (keys, array elements, tables): each takes the parser a
// node of tens of bytes, so a megabyte of "1," would take tens of
// megabytes. A section of 2047 articles holds about 10000.
const size_t c_toml_values_max = 65536;

struct toml_fault {
  // 1-based; 0 when the fault is the whole text (its size).
  int m_line = 0, m_column = 0;
  std::string m_message;
};

// Whether text is small, shallow and sparse enough for the TOML library. A
// light scan that knows strings, comments and brackets: it finds the nesting of
// text that is not valid TOML as well, and leaves every other mistake to
// the library. On failure *out says where and why.
bool try_check_toml_source(const std::string& text, toml_fault* out);

// The TOML library's description of a parse error at line and column (from
// 1, in characters) of text, in the editor's words where the library's are
// its own: a string left open at its line's end is "the string is not
// closed on its line", not a prohibited control character. Any other
// description is returned as it is.
std::string parse_error_message(const std::string& text, int line, int column,
                                const std::string& description);

} // namespace tool_toml
