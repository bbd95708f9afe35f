/*
 * Paints rectangle elements into small cell buffers and compares characters and attributes with
 * pictures written out by hand. Two tests give an element its frame and brush before painting,
 * since both decide the picture; the third attaches it to a recording window and reads back the
 * repaint requests.
 */
#include "rectangle_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cells.h"
#include "support/elements.h"
#include "support/paint.h"

using tessel_test::attrs;
using tessel_test::cells;
using tessel_test::chars;
using ::testing::ElementsAre;

TEST(rectangle_element, fills_its_frame_with_the_default_brush) {
  cells target(8, 4, termel::from('.', 7, 0));
  rectangle_element e;
  e.set_frame(2, 1, 6, 3);
  tessel_test::paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), "........\n"
                             "..RRRR..\n"
                             "..RRRR..\n"
                             "........\n");
  // The rectangle excludes its right and bottom edges: columns 1 to 6 of row 1, four filled cells
  // with one neighbour on either side.
  EXPECT_EQ(attrs(target.b, rect(1, 1, 7, 2)), "07 1D 1D 1D 1D 07\n");
}

TEST(rectangle_element, frame_5_3_15_8_fills_exactly_50_cells) {
  cells target(80, 25, termel::from('.', 7, 0));
  rectangle_element e;
  e.set_frame(5, 3, 15, 8);
  e.set_brush(termel::from('#', 2, 0));
  tessel_test::paint_as_owner(e, target.b);
  int filled = 0;
  for (coord_t y = 0; y < 25; y++)
    for (coord_t x = 0; x < 80; x++) {
      const bool inside = x >= 5 && x < 15 && y >= 3 && y < 8;
      filled += inside;
      EXPECT_EQ(target.data[x + y * 80],
                inside ? termel::from('#', 2, 0) : termel::from('.', 7, 0))
          << x << "," << y;
    }
  EXPECT_EQ(filled, 50);
}

TEST(rectangle_element, a_new_brush_asks_for_a_repaint) {
  tessel_test::recording_window w;
  rectangle_element e;
  tessel_test::adopt(e, w, rect(0, 0, 3, 3));
  // Attribute 1D over character 52, 'R', is the default brush seen in the first test.
  e.set_brush(0x1D52);
  e.set_brush(termel::from(' ', 0, 4));
  e.set_brush(termel::from(' ', 0, 4));
  EXPECT_THAT(w.take(), ElementsAre("repaint 0,0,3,3"));
}
