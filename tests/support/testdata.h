// The shared test data (real text-mode art, the font source) lives beside
// the repository, not in it; tests that need it skip when it is absent.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tessel_test {
// The shared folder, or "" when it is not there.
std::string shared_dir();
} // namespace tessel_test

// Skips the current test, saying why, when the shared data is absent.
#define TESSEL_REQUIRE_SHARED()                                                \
  do {                                                                         \
    if (tessel_test::shared_dir().empty())                                     \
      GTEST_SKIP() << "shared test data not found (set TESSEL_SHARED_DIR)";    \
  } while (0)
