// Writes the seeds made in code (tests/support/fuzz_seeds.h) as
// OUT_DIR/seeds-TARGET/NAME, for scripts/fuzz.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/fuzz_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_fuzz_seeds OUT_DIR\n");
    return 2;
  }
  // Stops at the first seed it cannot write, leaving the earlier ones in place.
  for (const tessel_test::fuzz_seed& s : tessel_test::fuzz_seeds()) {
    const std::string dir = std::string(argv[1]) + "/seeds-" + s.target;
    const std::string path = dir + "/" + s.name;
    FILE* f = nullptr;
    // Seeds of one target share a folder, so EEXIST is no error. OUT_DIR must exist already, as
    // mkdir makes one level. fclose counts too: buffered bytes may fail only there.
    if ((mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) ||
        !(f = fopen(path.c_str(), "wb")) ||
        fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size() ||
        fclose(f) != 0) {
      fprintf(stderr, "write_fuzz_seeds: %s: cannot write\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
