// The whole tree as the application builds it: the text window, one root
// window element over the screen, a screen-like window element and leaves.
// Repaints are deferred at the root while locked, painted once at unlock
// into the back buffer, and only the painted box reaches the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "rectangle_element.h"
#include "support/cells.h"
#include "support/elements.h"
#include "tessel.h"
#include "text_window.h"
#include "window_element.h"

using namespace tessel_test;

namespace {

const termel_t c_old_screen = termel::from('-', 7, 0);

struct element_tree_test : ::testing::Test {
  bitmap screen{80, 25, sim::dummy_screen};
  text_window tw;
  window_element root;
  window_element page;
  letter_element mover{'M'};
  rectangle_element ground;

  void SetUp() override {
    std::fill(std::begin(sim::dummy_screen), std::end(sim::dummy_screen),
              c_old_screen);
    root.set_frame(0, 0, 80, 25);
    root.set_owner(&tw);
    page.set_frame(0, 0, 80, 25, 1);
    page.set_owner(&root);
    ground.set_frame(0, 0, 80, 25, 0);
    ground.set_brush(termel::from(' ', 7, 1));
    ground.set_owner(&page);
    mover.set_frame(0, 0, 10, 5, 1);
    mover.set_owner(&page);
    ground.show();
    mover.show();
    page.show();
    root.show();
    tw.present();
    std::fill(std::begin(sim::dummy_screen), std::end(sim::dummy_screen),
              c_old_screen);
  }
  void TearDown() override { root.set_owner(nullptr); }

  // The bounding box of the screen cells that changed since SetUp.
  rect changed_box() const {
    rect box(80, 25, 0, 0);
    for (coord_t y = 0; y < 25; y++)
      for (coord_t x = 0; x < 80; x++)
        if (sim::dummy_screen[x + y * 80] != c_old_screen)
          box |= rect(x, y, (coord_t)(x + 1), (coord_t)(y + 1));
    return box;
  }
};

} // namespace

TEST_F(element_tree_test, showing_the_root_paints_the_whole_tree_once) {
  EXPECT_EQ(mover.paints, 1);
  EXPECT_EQ(chars(tw.backbuffer(), rect(8, 3, 12, 6)), "MM  \n"
                                                       "MM  \n"
                                                       "    \n");
}

TEST_F(element_tree_test, locked_disjoint_move_paints_one_merged_box) {
  root.lock_repaint();
  mover.set_frame_pos(20, 10);
  EXPECT_EQ(mover.paints, 1);
  root.unlock_repaint();
  EXPECT_EQ(mover.paints, 2);
  EXPECT_EQ(mover.clips.back(), rect(20, 10, 30, 15));
  tw.present();
  // The pending box (0, 0, 30, 15) was painted whole, so present copies it
  // all: the old place of M turns into blue ground again.
  EXPECT_EQ(changed_box(), rect(0, 0, 30, 15));
  EXPECT_EQ(chars(screen, rect(18, 9, 31, 16)), "            -\n"
                                                "  MMMMMMMMMM-\n"
                                                "  MMMMMMMMMM-\n"
                                                "  MMMMMMMMMM-\n"
                                                "  MMMMMMMMMM-\n"
                                                "  MMMMMMMMMM-\n"
                                                "-------------\n");
  EXPECT_EQ(chars(screen, rect(0, 0, 3, 1)), "   \n");
}

TEST_F(element_tree_test, nested_locks_paint_at_the_outermost_unlock) {
  root.lock_repaint();
  page.lock_repaint();
  page.lock_repaint();
  mover.set_frame_pos(1, 1);
  mover.set_frame_depth(2);
  page.unlock_repaint();
  page.unlock_repaint();
  EXPECT_EQ(mover.paints, 1);
  root.unlock_repaint();
  EXPECT_EQ(mover.paints, 2);
  EXPECT_EQ(mover.clips.back(), rect(1, 1, 11, 6));
  tw.present();
  EXPECT_EQ(changed_box(), rect(0, 0, 11, 6));
}

TEST_F(element_tree_test, unpainted_area_shows_the_marker_on_screen) {
  ground.hide();
  tw.present();
  // Hiding the ground repainted its frame; only M covers part of it.
  EXPECT_EQ(changed_box(), rect(0, 0, 80, 25));
  EXPECT_EQ(chars(screen, rect(8, 3, 12, 6)), "MMxx\n"
                                              "MMxx\n"
                                              "xxxx\n");
  EXPECT_EQ(attrs(screen, rect(9, 4, 11, 5)), "1F DB\n");
}

TEST_F(element_tree_test, present_copies_only_what_was_painted) {
  mover.request_repaint(rect(2, 1, 4, 2));
  ground.set_brush(termel::from('.', 7, 0));
  EXPECT_EQ(changed_box(), rect(80, 25, 0, 0));
  tw.present();
  EXPECT_EQ(changed_box(), rect(0, 0, 80, 25));
  std::fill(std::begin(sim::dummy_screen), std::end(sim::dummy_screen),
            c_old_screen);
  tw.present();
  EXPECT_EQ(changed_box(), rect(80, 25, 0, 0));
  mover.request_repaint(rect(2, 1, 4, 2));
  tw.present();
  EXPECT_EQ(changed_box(), rect(2, 1, 4, 2));
}

TEST_F(element_tree_test, hidden_screen_leaves_its_picture_until_repainted) {
  page.hide();
  tw.present();
  // Nothing is left in the root: the whole screen shows the marker.
  EXPECT_EQ(chars(screen, rect(0, 0, 3, 1)), "xxx\n");
  page.show();
  tw.present();
  EXPECT_EQ(chars(screen, rect(0, 0, 3, 1)), "MMM\n");
}
