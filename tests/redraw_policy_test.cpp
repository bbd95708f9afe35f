#include "redraw_policy.h"

#include <gtest/gtest.h>

TEST(redraw_filter, draws_the_first_frame_and_each_change_only) {
  redraw_filter filter;
  termel_t cells[sim::screen_cells] = {};
  EXPECT_FALSE(filter.valid());
  EXPECT_TRUE(filter.try_take(cells)) << "the first frame is always drawn";
  EXPECT_FALSE(filter.try_take(cells)) << "the same cells again";
  cells[sim::screen_cells - 1] = 0x0741; // the last cell alone changes
  EXPECT_TRUE(filter.try_take(cells));
  EXPECT_FALSE(filter.try_take(cells));
  cells[0] = 0x0100; // an attribute alone changes
  EXPECT_TRUE(filter.try_take(cells));
  filter.invalidate();
  EXPECT_FALSE(filter.valid());
  EXPECT_TRUE(filter.try_take(cells)) << "a lost picture is drawn again";
  EXPECT_FALSE(filter.try_take(cells));
}
