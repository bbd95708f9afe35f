/*
 * Paints a bitmap element into a larger grid of cells and compares characters and attributes
 * separately, so that both the copied picture and the untouched surroundings are checked. Cells of
 * the frame that the bitmap does not reach show '!' with attribute C9 at the tested fade levels.
 * The last tests watch the repaint requests and the range of levels.
 */
#include "bitmap_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cells.h"
#include "support/death.h"
#include "support/elements.h"
#include "support/paint.h"

using tessel_test::attrs;
using tessel_test::cells;
using tessel_test::chars;
using tessel_test::paint_as_owner;
using ::testing::ElementsAre;

namespace {
// The frame is 5 by 2 cells and the picture 3 by 2, which leaves two placeholder columns. The
// target has spare cells on the left, right and bottom to catch painting outside the frame.
struct bitmap_element_test : ::testing::Test {
  cells picture{"abc\n"
                "def",
                0x1F};
  cells target{7, 3, termel::from('.', 7, 0)};
  bitmap_element e;
  void SetUp() override {
    e.set_frame(1, 0, 6, 2);
    e.set_b(picture.b);
  }
};
} // namespace

TEST_F(bitmap_element_test, placeholder_shows_around_a_smaller_bitmap) {
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), ".abc!!.\n"
                             ".def!!.\n"
                             ".......\n");
  EXPECT_EQ(attrs(target.b), "07 1F 1F 1F C9 C9 07\n"
                             "07 1F 1F 1F C9 C9 07\n"
                             "07 07 07 07 07 07 07\n");
}

// The picture's cells become spaces with attribute 00, while the placeholder keeps C9.
TEST_F(bitmap_element_test, fade_zero_blackens_only_the_bitmap_area) {
  e.set_fade(0);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), ".   !!.\n"
                             ".   !!.\n"
                             ".......\n");
  EXPECT_EQ(attrs(target.b), "07 00 00 00 C9 C9 07\n"
                             "07 00 00 00 C9 C9 07\n"
                             "07 07 07 07 07 07 07\n");
}

TEST_F(bitmap_element_test, middle_fades_keep_characters) {
  e.set_fade(8);
  paint_as_owner(e, target.b);
  // Level 8: white (15) becomes light grey (7), blue (1) stays.
  EXPECT_EQ(chars(target.b, rect(1, 0, 6, 1)), "abc!!\n");
  EXPECT_EQ(attrs(target.b, rect(1, 0, 6, 1)), "17 17 17 C9 C9\n");
}

// A blinking yellow-on-blue 'z' (attribute 0x9E) beside the placeholder:
// 15 copies it as it is, 1-14 go through the fade table (which drops bit 7,
// and turns everything black at 1), and only 0 replaces the characters.
TEST(bitmap_element, fade_levels_at_the_boundaries) {
  cells picture(1, 1, termel::from('z', 14, 1, true));
  struct {
    uint8_t fade;
    const char* chars;
    const char* attrs;
  } cases[] = {
      {15, "z!\n", "9E C9\n"},
      {14, "z!\n", "1E C9\n"},
      {1, "z!\n", "00 C9\n"},
      {0, " !\n", "00 C9\n"},
  };
  for (auto& k : cases) {
    cells target(2, 1, termel::from('.', 7, 0));
    bitmap_element e;
    e.set_frame(0, 0, 2, 1);
    e.set_b(picture.b);
    e.set_fade(k.fade);
    paint_as_owner(e, target.b);
    EXPECT_EQ(chars(target.b), k.chars) << (int)k.fade;
    EXPECT_EQ(attrs(target.b), k.attrs) << (int)k.fade;
  }
}

TEST_F(bitmap_element_test, frame_smaller_than_bitmap_cuts_it) {
  // The frame is now 2 columns by 1 row, starting at row 1, so only the picture's top left 'ab'
  // fits.
  e.set_frame(0, 1, 2, 2);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), ".......\n"
                             "ab.....\n"
                             ".......\n");
}

// Without a bitmap both cells of the frame are placeholder, and the third cell is left alone.
TEST(bitmap_element, starts_empty_at_full_level) {
  cells target(3, 1, termel::from('.', 7, 0));
  bitmap_element e;
  e.set_frame(0, 0, 2, 1);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), "!!.\n");
}

TEST(bitmap_element, repaint_requests) {
  tessel_test::recording_window w;
  bitmap_element e;
  tessel_test::adopt(e, w, rect(2, 2, 4, 4));
  cells picture(1, 1, 0);
  e.set_b(picture.b);
  e.set_b(picture.b);
  e.set_fade(7);
  e.set_fade(7);
  e.set_fade(15);
  // Five setter calls give four requests, so one of the two repeated settings is silent. Each
  // request is the whole frame, though the picture fills just one of its four cells.
  EXPECT_THAT(w.take(), ElementsAre("repaint 2,2,4,4", "repaint 2,2,4,4",
                                    "repaint 2,2,4,4", "repaint 2,2,4,4"));
}

TEST(bitmap_element_death, fade_level_is_below_16) {
  bitmap_element e;
  EXPECT_ASSERTION(e.set_fade(16), "n_fade < termviz::fade_steps");
}
