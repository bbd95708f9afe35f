// tyset: typesets a Markdown article as the reader's TBM picture, or
// previews it as PNG.
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
  return tyset_tool::tyset_main(std::vector<std::string>(argv + 1, argv + argc),
                                std::cin, std::cout, std::cerr);
}
