/*
 * Pins down the value types for text cells, points and rectangles by their raw numbers: how a
 * character and two colours pack into one cell with a flag in the top bit, and how rectangles
 * behave when they are empty, inverted or just touching. The tests share no state and can run in
 * any order.
 */
#include "termviz.h"

#include <gtest/gtest.h>

TEST(termviz, reasonable_range_is_minus_16382_to_16383) {
  struct {
    coord_t c;
    bool ok;
  } cases[] = {{-16382, true},  {16383, true},  {0, true},
               {-16383, false}, {16384, false}, {-32768, false}};
  for (auto& k : cases) {
    EXPECT_EQ(point(k.c, 0).reasonable(), k.ok) << k.c;
    EXPECT_EQ(point(0, k.c).reasonable(), k.ok) << k.c;
    // One field at a time carries the value while the other three stay 0, so a limit missing on
    // one edge fails under its own index.
    for (int i = 0; i < 4; i++) {
      coord_t v[4] = {0, 0, 0, 0};
      v[i] = k.c;
      EXPECT_EQ(rect(v[0], v[1], v[2], v[3]).reasonable(), k.ok)
          << k.c << " in field " << i;
    }
  }
}

TEST(termviz, attribute_and_cell_builders_do_not_mask) {
  // A background of 8 spills into the top bit: 8 << 4 | 7 is 0x87. Reading the background back
  // yields 0, because the getter drops that bit.
  EXPECT_EQ(attribute::from(7, 8), 0x87);
  EXPECT_EQ(termel::background(termel::from(' ', attribute::from(7, 8))), 0);
  EXPECT_EQ(attribute::from(7, 1, true), 0x97);
  EXPECT_EQ(termel::from('A', 15, 1), 0x1F41);
  EXPECT_EQ(termel::from('\xDB', 15, 1, true), 0x9FDB);
  EXPECT_EQ(termel::from_attribute(4, 2), 0x2400);
  EXPECT_EQ(termel::with_attribute(0x9F41, 4, 0), 0x0441);
  EXPECT_EQ(termel::foreground(0x9F41), 15);
  EXPECT_EQ(termel::background(0x9F41), 1);
  EXPECT_EQ(termel::background(0xF041), 7);
}

TEST(termviz, rect_intersection_and_bounding_box_are_not_normalised) {
  // The larger near edge and the smaller far edge are taken: max(0, 10) = 10 and min(5, 20) = 5,
  // which leaves an inverted rectangle that trivial() must recognise.
  EXPECT_EQ(rect(0, 0, 5, 5) & rect(10, 10, 20, 20), rect(10, 10, 5, 5));
  EXPECT_TRUE((rect(0, 0, 5, 5) & rect(10, 10, 20, 20)).trivial());
  EXPECT_EQ(rect(0, 0, 0, 0) | rect(10, 10, 20, 20), rect(0, 0, 20, 20));
  EXPECT_EQ(rect(2, 3, 8, 9) & rect(4, 1, 6, 20), rect(4, 3, 6, 9));
}

TEST(termviz, contains_and_overlaps_exclude_the_far_edges) {
  rect r(0, 0, 5, 5);
  EXPECT_TRUE(r.contains(point(0, 0)));
  EXPECT_TRUE(r.contains(point(4, 4)));
  EXPECT_FALSE(r.contains(point(5, 4)));
  EXPECT_FALSE(r.contains(point(4, 5)));
  EXPECT_FALSE(r.overlaps(rect(5, 0, 10, 5)));
  EXPECT_TRUE(r.overlaps(rect(4, 4, 10, 10)));
}

TEST(termviz, rect_geometry) {
  rect r(3, 4, 1, 10);
  EXPECT_EQ(r.width(), -2);
  EXPECT_EQ(r.height(), 6);
  EXPECT_TRUE(r.trivial());
  EXPECT_EQ(rect(1, 2, 3, 4) + point(10, 20), rect(11, 22, 13, 24));
  EXPECT_EQ(point(10, 20) + rect(1, 2, 3, 4), rect(11, 22, 13, 24));
  point p(1, 2);
  p += point(-3, 5);
  EXPECT_EQ(p, point(-2, 7));
  EXPECT_EQ(r.assign(0, 0, 2, 2), rect(0, 0, 2, 2));
}

TEST(termviz, fade_table_ends_in_black_and_identity) {
  for (int c = 0; c < 16; c++) {
    for (int level : {0, 1, 2})
      EXPECT_EQ(termviz::fade_seqs[level][c], 0);
    for (int level : {13, 14, 15})
      EXPECT_EQ(termviz::fade_seqs[level][c], c);
  }
}
