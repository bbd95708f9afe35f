#include <iostream>

#include "tycfg_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tycfg::tycfg_main(args, std::cin, std::cout, std::cerr);
}
