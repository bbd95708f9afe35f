// Prints the largest archive the reader opens, for scripts/build-web to
// write into the page, so that the page's figure is tyar.h's own. Run on
// node, where Emscripten's own tools run.
#include <cstdio>

#include "tyar.h"

int main() {
  printf("%u\n", (unsigned)tyar::archive_size_max);
  return 0;
}
