/*
 * Treats a bitmap as a view: dimensions and a pointer to cells that belong to the caller, so
 * copies write to the same memory. The tests follow the row-by-row addressing up to the last cell
 * and fix which check fails first when several arguments are bad.
 */
#include "bitmap.h"

#include <gtest/gtest.h>

#include "support/cells.h"
#include "support/death.h"

TEST(bitmap, default_is_empty_and_copies_stay_empty) {
  bitmap b;
  EXPECT_EQ(b.width(), 0);
  EXPECT_EQ(b.height(), 0);
  EXPECT_EQ(b.data(), nullptr);
  bitmap c(b);
  EXPECT_EQ(c.width(), 0);
  EXPECT_EQ(c.height(), 0);
  EXPECT_EQ(c.data(), nullptr);
}

TEST(bitmap, describes_full_screen_and_writes_last_cell) {
  termel_t cells[80 * 25] = {};
  bitmap b(80, 25, cells);
  EXPECT_EQ(b.width(), 80);
  EXPECT_EQ(b.height(), 25);
  b.set_at(79, 24, 0x1F41);
  // Row times width plus column: 24 * 80 + 79 = 1999, the last of 2000 cells; below, 1 * 80 + 3 =
  // 83.
  EXPECT_EQ(cells[1999], 0x1F41);
  b.set_at(3, 1, 0x0742);
  EXPECT_EQ(cells[83], 0x0742);
}

TEST(bitmap, copies_alias_the_same_cells) {
  tessel_test::cells c(3, 2, termel::from('.', 7, 0));
  bitmap copy;
  copy = c.b;
  bitmap other(copy);
  // This is a copy of a copy, yet its write shows up in c.
  other.set_at(1, 1, termel::from('X', 7, 0));
  copy.set_at(0, 0, termel::from('Y', 7, 0));
  EXPECT_EQ(tessel_test::chars(c.b), "Y..\n"
                                     ".X.\n");
  EXPECT_EQ(copy.data(), c.b.data());
}

TEST(bitmap_death, range_checks) {
  termel_t cells[4] = {};
  bitmap b(2, 2, cells);
  EXPECT_ASSERTION(b.set_at(-1, 0, 0), "x >= 0");
  EXPECT_ASSERTION(b.set_at(2, 0, 0), "x < width()");
  EXPECT_ASSERTION(b.set_at(0, -1, 0), "y >= 0");
  EXPECT_ASSERTION(b.set_at(0, 2, 0), "y < height()");
  termel_t screen[80 * 25];
  bitmap s(80, 25, screen);
  EXPECT_ASSERTION(s.set_at(80, 0, 0), "x < width()");
  // The column is checked before the row.
  EXPECT_ASSERTION(b.set_at(-1, 5, 0), "x >= 0");
  EXPECT_ASSERTION(b.set_at(2, -1, 0), "x < width()");
}

TEST(bitmap_death, assign_checks_dimensions) {
  termel_t cells[4] = {};
  bitmap b;
  EXPECT_ASSERTION(b.assign(-1, 5, cells), "n_width >= 0");
  EXPECT_ASSERTION(b.assign(5, -1, cells), "n_height >= 0");
  EXPECT_ASSERTION(
      b.assign(8192, 1, cells),
      "((n_width) >= -(((32767)) / 4)) && ((n_width) <= ((32767)) / 4)");
  EXPECT_ASSERTION(
      b.assign(1, 8192, cells),
      "((n_height) >= -(((32767)) / 4)) && ((n_height) <= ((32767)) / 4)");
  // Both signs are checked before either margin.
  EXPECT_ASSERTION(b.assign(8192, -1, cells), "n_height >= 0");
  // 8191 is 32767 / 4, the largest size allowed. The null pointer is accepted because assigning
  // checks the sizes and no cell is written here.
  b.assign(8191, 8191, nullptr);
  EXPECT_EQ(b.width(), 8191);
}
