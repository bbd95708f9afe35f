// Runs a tool's entry point in-process, as its main() would, with the
// given bytes on standard input.
#pragma once

#include <istream>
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

} // namespace tessel_test
