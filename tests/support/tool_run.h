// Runs a tool's entry point in-process, as its main() would, with the
// given bytes on standard input.
#pragma once

#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tessel_test {

struct tool_result {
  int m_status;
  std::string m_out, m_err;
};

typedef int (*tool_main_t)(const std::vector<std::string>& args,
                           std::istream& in, std::ostream& out,
                           std::ostream& err);

inline tool_result run_tool(tool_main_t tool_main,
                            const std::vector<std::string>& args,
                            const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = tool_main(args, in, out, err);
  return {status, out.str(), err.str()};
}

// The lines of a tool's --help that README.md does not show as an
// indented block, in order; empty when README agrees with the tool.
inline std::vector<std::string>
help_lines_missing_from_readme(const std::string& help) {
  std::ifstream f(std::string(TESSEL_SOURCE_DIR) + "/README.md");
  std::string readme((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::string> missing;
  size_t from = 0;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty())
      continue;
    size_t at = readme.find("\n    " + line + "\n", from);
    if (at == std::string::npos)
      missing.push_back(line);
    else
      from = at + 1;
  }
  return missing;
}

} // namespace tessel_test
