// The command line of `tyissue`, callable from tests: the arguments after
// the program name and the three standard streams; returns the exit status
// (0 done, 1 the issue has an error, 2 the command line is wrong).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

int tyissue_main(const std::vector<std::string>& args, std::istream& in,
                 std::ostream& out, std::ostream& err);
