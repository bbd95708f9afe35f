// The tools' one error route. Code deep in a tool throws tool_error with
// the reason alone; the command-line skeleton adds the file being worked
// on (or the one the error names) and exits 1. A usage_error is a mistake
// on the command line: exit 2 with the usage hint.
#pragma once

#include <stdexcept>
#include <string>

namespace tool_cli {

class tool_error : public std::runtime_error {
public:
  explicit tool_error(const std::string& message)
      : std::runtime_error(message) {}
  // An error about this file rather than the one being worked on; an
  // empty name reports the message alone.
  tool_error(const std::string& file, const std::string& message)
      : std::runtime_error(message), m_file(file), m_names_file(true) {}

  const std::string& file() const { return m_file; }
  bool names_file() const { return m_names_file; }

private:
  std::string m_file; // as the user typed it, or a stream by what it is
  bool m_names_file = false;
};

struct usage_error {
  std::string m_message;
};

} // namespace tool_cli
