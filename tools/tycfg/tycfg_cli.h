// tycfg's command line, callable in-process: the arguments after the
// program name, and the three standard streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tycfg {

int tycfg_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err);

} // namespace tycfg
