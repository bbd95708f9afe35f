/*
 * Paints an element that shows a TBM image into small bitmaps and compares the characters and
 * attributes left there. Each painting test sets a frame, optionally an image and a fade level,
 * and then calls paint_as_owner. Without a valid image the frame is filled with a placeholder;
 * with one, just the image's own cells are written. The remaining tests cover repaint requests and
 * the limit on fade levels.
 */
#include "tbm_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cells.h"
#include "support/death.h"
#include "support/elements.h"
#include "support/paint.h"
#include "support/tbm_builder.h"

using namespace tessel_test;
using ::testing::ElementsAre;

namespace {
// 3 x 2 with a transparent run in the middle of the bottom row.
std::vector<unsigned char> sample() {
  return xbin_tbm(3, {{raw_run("abc", 0x1F)},
                      {raw_run("d", 0x2E), skip_run(1), raw_run("f", 0x4C)}});
}
} // namespace

TEST(tbm_element, invalid_image_fills_the_frame_with_the_placeholder) {
  cells target(5, 3, termel::from('.', 7, 0));
  tbm_element e;
  // The frame is given as left, top, right, bottom with the last two exclusive, so this one is 3 x
  // 2 cells.
  e.set_frame(1, 1, 4, 3);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), ".....\n"
                             ".!!!.\n"
                             ".!!!.\n");
  EXPECT_EQ(attrs(target.b, rect(0, 1, 5, 2)), "07 CA CA CA 07\n");
}

TEST(tbm_element, valid_image_paints_no_background) {
  tbm_bytes img(sample());
  cells target(5, 3, termel::from('#', 7, 0));
  tbm_element e;
  // The frame is 4 x 3 but the image 3 x 2: the spare column and row must keep their '#', as must
  // the transparent cell.
  e.set_frame(1, 0, 5, 3);
  e.set_tbm(img.image);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), "#abc#\n"
                             "#d#f#\n"
                             "#####\n");
}

TEST(tbm_element, fade_zero_blackens_the_image_but_not_what_shows_through) {
  tbm_bytes img(sample());
  cells target(3, 2, termel::from('#', 0x5A));
  tbm_element e;
  e.set_frame(0, 0, 3, 2);
  e.set_tbm(img.image);
  e.set_fade(0);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), "abc\n"
                             "d#f\n");
  EXPECT_EQ(attrs(target.b), "00 00 00\n"
                             "00 5A 00\n");
  // The second paint goes over the first without a reset. That works because image cells are
  // overwritten and the transparent one has kept 5A.
  e.set_fade(9);
  paint_as_owner(e, target.b);
  // Level 9: 15->7, 1->1, 14->6, 2->8, 12->8, 4->4.
  EXPECT_EQ(attrs(target.b), "17 17 17\n"
                             "86 5A 48\n");
}

TEST(tbm_element, invalid_image_shows_the_placeholder_at_any_fade) {
  cells target(2, 1, termel::from('.', 7, 0));
  tbm_element e;
  e.set_frame(0, 0, 2, 1);
  // Level 0 would turn image cells black, but the placeholder keeps CA.
  e.set_fade(0);
  paint_as_owner(e, target.b);
  EXPECT_EQ(chars(target.b), "!!\n");
  EXPECT_EQ(attrs(target.b), "CA CA\n");
}

// Every level below 15 goes through the fade table, which drops the blink
// bit even where it keeps the colours.
TEST(tbm_element, only_level_15_copies_the_cells_unchanged) {
  tbm_bytes img(xbin_tbm(1, {{raw_run("z", 0x9E)}}));
  struct {
    uint8_t fade;
    const char* attrs;
  } cases[] = {{15, "9E\n"}, {14, "1E\n"}};
  // 9E is 1E with the top bit set. Level 14 leaves both colours as they are, so the lost bit is
  // the only difference.
  for (auto& k : cases) {
    cells target(1, 1, termel::from('.', 7, 0));
    tbm_element e;
    e.set_frame(0, 0, 1, 1);
    e.set_tbm(img.image);
    e.set_fade(k.fade);
    paint_as_owner(e, target.b);
    EXPECT_EQ(chars(target.b), "z\n");
    EXPECT_EQ(attrs(target.b), k.attrs) << (int)k.fade;
  }
}

TEST(tbm_element, repaint_requests) {
  tbm_bytes img(sample());
  recording_window w;
  tbm_element e;
  tessel_test::adopt(e, w, rect(0, 0, 3, 2));
  e.set_fade(7);
  e.set_fade(7);
  e.set_tbm(img.image);
  e.set_tbm(img.image);
  // Four setter calls give three requests, so not each call asks for a repaint. Each request
  // covers the whole 3 x 2 element.
  EXPECT_THAT(w.take(), ElementsAre("repaint 0,0,3,2", "repaint 0,0,3,2",
                                    "repaint 0,0,3,2"));
}

TEST(tbm_element_death, fade_level_is_below_16) {
  tbm_element e;
  EXPECT_ASSERTION(e.set_fade(16), "n_fade < termviz::fade_steps");
}
