/*
 * Prefers a non-empty TESSEL_SHARED_DIR to the default path, and accepts either only if it
 * contains a testdata directory.
 */
#include "support/testdata.h"

#include <cstdlib>
#include <sys/stat.h>

std::string tessel_test::shared_dir() {
  const char* env = getenv("TESSEL_SHARED_DIR");
  std::string dir = env && *env ? env : TESSEL_SOURCE_DIR "/../shared";
  struct stat st;
  if (stat((dir + "/testdata").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "";
  return dir;
}
