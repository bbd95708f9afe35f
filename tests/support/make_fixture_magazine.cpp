// Writes the fixture magazine to the archive named on the command line: the
// demo that scripts/reader runs until the bundled issue exists.
#include <cstdio>

#include "support/fixture_magazine.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fixture_magazine ARCHIVE\n");
    return 2;
  }
  std::string error;
  if (!tessel_test::try_write_fixture_archive(argv[1], &error)) {
    fprintf(stderr, "make_fixture_magazine: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
