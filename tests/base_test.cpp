/*
 * Checks the small arithmetic helpers at and beyond their limits, and the text that failed
 * assertions and fatal errors print before the program stops. The margin tests form a pair: the
 * largest accepted values in one, a single step further in the other.
 */
#include "base.h"

#include <gtest/gtest.h>

#include "support/death.h"

TEST(base, min_and_max_pick_one_of_their_arguments) {
  EXPECT_EQ(min<short>(3, -4), -4);
  EXPECT_EQ(max<short>(3, -4), 3);
  EXPECT_EQ(min<unsigned>(7u, 9u), 7u);
  EXPECT_EQ(max<int>(7, 7), 7);
}

TEST(base, clamp_limits_both_ways) {
  EXPECT_EQ(clamp<short>(5, 0, 3), 3);
  EXPECT_EQ(clamp<short>(-5, 0, 3), 0);
  EXPECT_EQ(clamp<short>(2, 0, 3), 2);
}

TEST(base_death, clamp_with_inverted_bounds_stops) {
  EXPECT_ASSERTION(clamp<short>(5, 7, 3), "lower <= upper");
}

TEST(base_death, assertion_reports_expression_file_line_and_function) {
  EXPECT_DEATH(tessel_assert(1 + 1 == 3),
               "assertion failed: 1 \\+ 1 == 3, file .*base_test\\.cpp, "
               "line [0-9]+, function TestBody");
}

TEST(base, margin_accepts_a_quarter_of_the_range) {
  // 32767 / 4 is 8191 and 127 / 4 is 31 in integer division, so these are the last accepted
  // values.
  short x = 8191;
  assert_margin16(x);
  x = -8191;
  assert_margin16(x);
  signed char c = 31;
  assert_margin8(c);
}

TEST(base_death, margin_assertion_prints_the_expanded_text) {
  short x = 8192;
  EXPECT_ASSERTION(assert_margin16(x),
                   "((x) >= -(((32767)) / 4)) && ((x) <= ((32767)) / 4)");
  signed char m_lock_count = -32;
  EXPECT_ASSERTION(
      assert_margin8(m_lock_count),
      "((m_lock_count) >= -(((127)) / 4)) && ((m_lock_count) <= ((127)) / 4)");
}

TEST(base_death, fatal_error_writes_its_line_and_aborts) {
  // The anchors require this line to be the whole error output.
  EXPECT_DEATH(fatal_error("imstring out of memory"),
               "^fatal error: imstring out of memory\r\n$");
}
