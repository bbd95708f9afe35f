#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // The reader's threads may be running when a death test forks; re-running
  // the test binary for the child is the safe style.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
