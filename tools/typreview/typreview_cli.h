// typreview's command line, callable in-process by tests.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

int typreview_main(const std::vector<std::string>& args, std::istream& in,
                   std::ostream& out, std::ostream& err);
