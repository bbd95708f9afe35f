// The command line of `tyset`, callable from tests: returns the exit status
// (0 done, 1 the input or output failed, 2 the command line is wrong).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

int tyset_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err);
