// tbm: turns text-mode art into the reader's TBM pictures and back, and
// previews any of them as PNG.
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
  return tbm_tool::tbm_main(std::vector<std::string>(argv + 1, argv + argc),
                            std::cout, std::cerr);
}
