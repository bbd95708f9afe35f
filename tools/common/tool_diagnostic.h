// The tools' findings about a text or binary file, and their one printed
// form, as compilers print theirs: "FILE:LINE:COLUMN: error: message".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tool_cli {

// A place in a source file, lines and columns from 1; line 0 is no place
// (a binary file, or the file as a whole), column 0 the whole line.
struct text_pos {
  int m_line = 0;
  int m_column = 0;
};

struct diagnostic {
  diagnostic() = default;
  diagnostic(int line, int column, std::string message, std::string field = "",
             bool error = true)
      : m_line(line), m_column(column), m_message(std::move(message)),
        m_field(std::move(field)), m_error(error) {}

  int m_line = 0, m_column = 0;
  std::string m_message;
  // The key the finding is about in the source's terms
  // ("articles[2].picture"), or empty.
  std::string m_field;
  bool m_error = true;
};

// "FILE:LINE:COLUMN" as far as the place is known.
std::string where(const std::string& file, int line, int column);

// "FILE:LINE:COLUMN: error: FIELD: message", without a newline.
std::string format_diagnostic(const std::string& file, const diagnostic& d);

// The findings about one file, collected so that one run reports them all.
struct diagnostics {
  std::string m_file; // as messages show it
  std::vector<diagnostic> m_items;

  void error(text_pos at, const std::string& field,
             const std::string& message) {
    m_items.push_back({at.m_line, at.m_column, message, field, true});
  }
  void warning(text_pos at, const std::string& field,
               const std::string& message) {
    m_items.push_back({at.m_line, at.m_column, message, field, false});
  }
  bool has_errors() const;
  // One line per finding.
  std::string format() const;
};

// The known name closest to `name` in edit distance, when close enough to
// be a likely slip (at most a third of its letters), else "".
std::string closest_name(const std::string& name,
                         const std::vector<std::string>& known);

// " (did you mean 'x'?)" for closest_name's answer, or "".
std::string did_you_mean(const std::string& name,
                         const std::vector<std::string>& known);

} // namespace tool_cli
