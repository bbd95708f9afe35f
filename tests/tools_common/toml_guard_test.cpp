// The check of TOML sources before parsing: how deep a source nests, as a
// scan that must not be fooled by strings and comments, and how large it is.
#include <gtest/gtest.h>

#include "common/toml_guard.h"

namespace {

using tool_toml::c_toml_depth_max;
using tool_toml::c_toml_size_max;

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// A key of n dotted parts: n - 1 tables around its value.
std::string dotted(int n) { return "k" + times(".k", n - 1); }

void expect_fault(const std::string& text, int line, int column,
                  const std::string& message) {
  SCOPED_TRACE(text.substr(0, 80));
  tool_toml::toml_fault fault;
  ASSERT_FALSE(tool_toml::try_check_toml_source(text, &fault));
  EXPECT_EQ(fault.m_line, line);
  EXPECT_EQ(fault.m_column, column);
  EXPECT_EQ(fault.m_message, message);
}

TEST(toml_guard, passes_the_deepest_nesting_allowed_and_what_only_looks_deep) {
  const int m = c_toml_depth_max;
  const std::string texts[] = {
      "a = " + times("[", m) + times("]", m),
      dotted(m + 1) + " = 1",
      "[" + dotted(m) + "]\nx = 1",
      "[[" + dotted(m - 1) + "]]",
      "a = " + times("{b = ", m - 1) + "{}" + times("}", m - 1),
      // The levels of a header, a dotted key and brackets add up.
      "[" + dotted(32) + "]\n" + dotted(17) + " = " + times("[", 16) +
          times("]", 16),
      "a = [\n" + times("[\n", m - 1) + times("]\n", m),
      // Brackets and dots that open nothing.
      "s = \"" + times("[{", 200) + "\"",
      "s = '" + times("[.", 200) + "'",
      "s = \"\\\"" + times("[", 200) + "\"",
      "s = \"\"\"\n" + times("[\n", 200) + "\"\"\"",
      "s = '''" + times("{", 200) + "'''",
      "# " + times("[", 200) + "\na = 1 # " + times("{", 200),
      "\"" + times("a.", 200) + "\" = 1",
      "[\"" + times("a.", 200) + "\"]",
      "a = [1.5, 2.5, 1979-05-27T07:32:00.999, " + times("1.5, ", 200) + "]",
      "a = [" + times("[1], ", 5000) + "]",
      "a = [" + times("{b.c = 1}, ", 5000) + "]",
      "a = {" + times("b.c = [1.5], ", 500) + "}",
      "",
      std::string(c_toml_size_max, '#'),
      // The most values: the key, then 65535 more elements.
      "a = [" + times("1,", 65535) + "]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    tool_toml::toml_fault fault;
    EXPECT_TRUE(tool_toml::try_check_toml_source(text, &fault))
        << fault.m_line << ":" << fault.m_column << ": " << fault.m_message;
  }
}

TEST(toml_guard, refuses_nesting_too_deep_where_it_goes_too_deep) {
  const int m = c_toml_depth_max;
  const struct {
    std::string m_text;
    int m_line, m_column;
  } cases[] = {
      {"a = " + times("[", m + 1), 1, 5 + m},
      {dotted(m + 2) + " = 1", 1, 2 * m + 2},
      {"[" + dotted(m + 1) + "]", 1, 2 * m + 1},
      {"[[" + dotted(m) + "]]", 1, 2 * m},
      {"a = " + times("{b = ", m + 1), 1, 5 + 5 * m},
      {"[t]\n" + dotted(m + 1) + " = 1", 2, 2 * m},
      {"x = 1\na = [\n" + times("[\n", m), 2 + m, 1},
      {"a = [" + times("{b = ", m - 2) + "{c.d = 1}", 1, 5 + 5 * (m - 2) + 3},
      // The crash's own shape, far past the limit.
      {dotted(40000) + " = 1", 1, 2 * m + 2},
      // Strings that end where a careless scan would read on: quotes
      // after a multi-line string's end, an escaped backslash, a literal
      // string's backslash.
      {"a = [\"\"\"x\"\"\"\", " + times("[", m), 1, 15 + m},
      {"a = [\"\\\\\", " + times("[", m), 1, 11 + m},
      {"a = ['\\', " + times("[", m), 1, 10 + m},
      // Columns count characters, not bytes.
      {"\"\u00e9\" = " + times("[", m + 1), 1, 7 + m},
  };
  for (const auto& c : cases)
    expect_fault(c.m_text, c.m_line, c.m_column,
                 "nested more than 64 levels deep (tables, arrays, inline "
                 "tables and dotted keys)");
}

TEST(toml_guard, refuses_more_values_than_a_source_needs) {
  const struct {
    std::string m_text;
    int m_line, m_column;
  } cases[] = {
      {"a = [" + times("1,", 65536) + "]", 1, 5 + 2 * 65536},
      {times("k = 1\n", 65536) + "k = 1\n", 65537, 3},
      // 40000 tables, then three values a line.
      {times("[[t]]\n", 40000) + times("a.b = {c = [1, 2]}\n", 20000),
       40000 + 8513, 5},
  };
  for (const auto& c : cases)
    expect_fault(c.m_text, c.m_line, c.m_column,
                 "more than 65536 values (keys, array elements and tables)");
}

TEST(toml_guard, refuses_a_source_over_the_size_limit_before_scanning_it) {
  // Deep nesting inside: the size is what is reported.
  const std::string text = "a = " + times("[", 2 << 20);
  tool_toml::toml_fault fault;
  ASSERT_FALSE(tool_toml::try_check_toml_source(text, &fault));
  EXPECT_EQ(fault.m_line, 0);
  EXPECT_EQ(fault.m_message,
            std::to_string(text.size()) +
                " bytes, more than the 1048576 bytes a configuration "
                "source may hold");
  EXPECT_FALSE(tool_toml::try_check_toml_source(
      std::string(c_toml_size_max + 1, '#'), &fault));
}

// The library's descriptions (as it gives them for these texts, at these
// places) in the editor's words: a string left open at its line's end is
// said to be so; every other description is passed on as it is.
TEST(toml_guard, parse_errors_in_the_editors_words) {
  const std::string control =
      "Error while parsing string: unescaped control characters other than "
      "TAB (U+0009) are explicitly prohibited";
  const std::string literal_control =
      "Error while parsing literal string: control characters other than TAB "
      "(U+0009) are explicitly prohibited";
  const std::string end_of_file =
      "Error while parsing string: encountered end-of-file";
  const std::string not_closed = "the string is not closed on its line";
  struct {
    const char* m_what;
    std::string m_text;
    int m_line, m_column;
    std::string m_description, m_expected;
  } cases[] = {
      {"a basic string", "a = \"abc\nb = 1\n", 1, 9, control, not_closed},
      {"a literal string", "a = 'abc\nb = 1\n", 1, 9, literal_control,
       not_closed},
      {"at the text's end", "a = \"abc", 1, 9, end_of_file, not_closed},
      {"before CR LF", "a = \"x\r\nb = 1\r\n", 1, 7, control, not_closed},
      {"after characters of two bytes", "a = \"\xC3\xA9\xC3\xA9\n", 1, 8,
       control, not_closed},
      {"a key", "\"k\n", 1, 3, control, not_closed},
      {"after comments and strings that hold quotes",
       "# it's\nt = \"#'\"\nu = '''\"\n'''\nname = \"x\n", 5, 10, control,
       not_closed},
      {"a control character inside a closed string",
       "a = \"ab\x01"
       "c\"\n",
       1, 8, control, control},
      {"a multi-line string never closed", "a = \"\"\"abc\n", 1, 12,
       end_of_file, end_of_file},
      {"another fault", "[page\n", 1, 6,
       "Error while parsing table header: expected ']', saw '\\n'",
       "Error while parsing table header: expected ']', saw '\\n'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_what);
    EXPECT_EQ(tool_toml::parse_error_message(c.m_text, c.m_line, c.m_column,
                                             c.m_description),
              c.m_expected);
  }
}

} // namespace
