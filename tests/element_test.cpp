/*
 * Checks what an element tells its owner by comparing the log of a recording window with the
 * expected calls, in order. An owner hears of frame, depth and repaint changes only while the
 * element is visible; showing, hiding and changing the owner add or remove it. Change
 * notifications carry the old frame and depth, while the element already holds the new ones. The
 * tests at the end fix the order of the argument checks.
 */
#include "element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/death.h"
#include "support/elements.h"

using tessel_test::letter_element;
using tessel_test::recording_window;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// When a test starts, the element is already visible in w, 10 by 10 cells at depth 3, and the log
// is empty.
struct element_owned : ::testing::Test {
  recording_window w;
  letter_element a{'A'};
  void SetUp() override { tessel_test::adopt(a, w, rect(10, 10, 20, 20), 3); }
};
} // namespace

TEST(element, starts_empty_invisible_and_ownerless) {
  letter_element a('A');
  EXPECT_EQ(a.frame(), rect(0, 0, 0, 0));
  EXPECT_EQ(a.frame_z(), 0);
  EXPECT_FALSE(a.visible());
  EXPECT_FALSE(a.has_owner());
}

TEST(element, hidden_element_changes_without_telling_its_owner) {
  recording_window w;
  letter_element a('A');
  a.set_owner(&w);
  a.set_frame_pos(3, 4);
  a.set_frame_size(5, 6);
  a.set_frame_depth(7);
  // The form without a depth keeps the current one, so 7 is still there after show.
  a.set_frame(1, 2, 3, 4);
  a.request_repaint();
  a.request_repaint(rect(0, 0, 1, 1));
  EXPECT_THAT(w.calls, IsEmpty());
  a.show();
  EXPECT_THAT(w.take(), ElementsAre("add A"));
  EXPECT_EQ(a.frame(), rect(1, 2, 3, 4));
  EXPECT_EQ(a.frame_z(), 7);
  EXPECT_EQ(a.owner(), &w);
}

TEST(element, ownerless_visible_element_tells_no_one) {
  letter_element a('A');
  a.show();
  a.set_frame(1, 1, 5, 5, 2);
  a.request_repaint();
  EXPECT_TRUE(a.visible());
  recording_window w;
  a.set_owner(&w);
  EXPECT_THAT(w.take(), ElementsAre("add A"));
}

TEST_F(element_owned, setters_notify_with_old_values) {
  a.set_frame_pos(12, 11);
  EXPECT_EQ(a.frame(), rect(12, 11, 22, 21));
  // Resizing keeps the top left corner: 12 + 4 = 16 and 11 + 2 = 13.
  a.set_frame_size(4, 2);
  EXPECT_EQ(a.frame(), rect(12, 11, 16, 13));
  a.set_frame_depth(-5);
  a.set_frame(rect(12, 11, 16, 13), 8);
  a.set_frame(0, 0, 1, 1, 8);
  a.set_frame(2, 2, 3, 3);
  EXPECT_EQ(a.frame_z(), 8);
  // Each entry shows the state before its call: the move is logged with 10,10,20,20 and the resize
  // with 12,11,22,21.
  EXPECT_THAT(
      w.take(),
      ElementsAre("changed A 10,10,20,20 z3", "changed A 12,11,22,21 z3",
                  "changed A 12,11,16,13 z3", "changed A 12,11,16,13 z-5",
                  "changed A 12,11,16,13 z8", "changed A 0,0,1,1 z8"));
}

TEST_F(element_owned, unchanged_values_make_no_call) {
  a.set_frame_pos(10, 10);
  a.set_frame_size(10, 10);
  a.set_frame_depth(3);
  a.set_frame(rect(10, 10, 20, 20), 3);
  a.set_frame(10, 10, 20, 20);
  EXPECT_THAT(w.calls, IsEmpty());
}

TEST_F(element_owned, repaint_requests_are_moved_and_cut_to_the_frame) {
  a.request_repaint();
  // Moved by 10,10 this is 5,10,13,12, and cutting at the frame's left edge gives 10,10,13,12. The
  // next request has no width and is dropped.
  a.request_repaint(rect(-5, 0, 3, 2));
  a.request_repaint(rect(0, 0, 0, 5));
  a.request_repaint(rect(8, 8, 30, 30));
  EXPECT_THAT(w.take(),
              ElementsAre("repaint 10,10,20,20", "repaint 10,10,13,12",
                          "repaint 18,18,20,20"));
}

TEST_F(element_owned, outside_request_reaches_owner_inverted) {
  // Not trivial in the element's own coordinates, but entirely outside
  // its frame: the owner gets the inverted intersection.
  a.request_repaint(rect(20, 0, 30, 5));
  // The request moves to 30,10,40,15; the larger left edge is 30 and the smaller right edge 20.
  EXPECT_THAT(w.take(), ElementsAre("repaint 30,10,20,15"));
}

TEST_F(element_owned, hide_removes_first_and_show_adds_after) {
  // Records visibility during the call. A window_element asserts that the child is visible in both
  // calls, so hide must notify before clearing the flag and show after setting it.
  struct probe : recording_window {
    void add_element(element* e) override {
      calls.push_back(e->visible() ? "add visible" : "add hidden");
    }
    void remove_element(element* e) override {
      calls.push_back(e->visible() ? "remove visible" : "remove hidden");
    }
  } p;
  a.set_owner(&p);
  a.hide();
  a.hide();
  a.show();
  a.show();
  EXPECT_THAT(p.calls,
              ElementsAre("add visible", "remove visible", "add visible"));
  EXPECT_THAT(w.take(), ElementsAre("remove A"));
}

TEST_F(element_owned, same_owner_again_removes_and_readds) {
  // Setting the same owner is not skipped. In a window_element this puts the child beneath others
  // of equal depth.
  a.set_owner(&w);
  recording_window other;
  a.set_owner(&other);
  a.set_owner(nullptr);
  EXPECT_THAT(w.take(), ElementsAre("remove A", "add A", "remove A"));
  EXPECT_THAT(other.take(), ElementsAre("add A", "remove A"));
  EXPECT_FALSE(a.has_owner());
}

TEST(element, owner_changing_comes_first) {
  struct watcher : letter_element {
    watcher() : letter_element('W') {}
    recording_window* log = nullptr;
    void owner_changing() override { log->calls.push_back("owner_changing"); }
  } e;
  recording_window w;
  e.log = &w;
  e.show();
  e.set_owner(&w);
  e.set_owner(nullptr);
  EXPECT_THAT(w.take(), ElementsAre("owner_changing", "add W", "owner_changing",
                                    "remove W"));
}

TEST(element, empty_frame_can_be_shown_and_repainted) {
  recording_window w;
  letter_element a('A');
  a.set_owner(&w);
  a.show();
  a.request_repaint();
  EXPECT_THAT(w.take(), ElementsAre("add A", "repaint 0,0,0,0"));
}

TEST(element_death, checks) {
  letter_element a('A');
  EXPECT_ASSERTION(a.owner(), "m_owner != NULL");
  // -1 is within the margin and so reaches the sign check; -8192 below fails both and reports the
  // margin. The assign method of bitmap checks in the opposite order.
  EXPECT_ASSERTION(a.set_frame_size(-1, 3), "width >= 0");
  EXPECT_ASSERTION(a.set_frame_size(3, -1), "height >= 0");
  EXPECT_ASSERTION(a.set_frame_pos(8192, 0),
                   "((x) >= -(((32767)) / 4)) && ((x) <= ((32767)) / 4)");
  EXPECT_ASSERTION(a.set_frame_pos(0, -8192),
                   "((y) >= -(((32767)) / 4)) && ((y) <= ((32767)) / 4)");
  EXPECT_ASSERTION(
      a.set_frame_size(8192, 0),
      "((width) >= -(((32767)) / 4)) && ((width) <= ((32767)) / 4)");
  EXPECT_ASSERTION(
      a.set_frame_size(0, 8192),
      "((height) >= -(((32767)) / 4)) && ((height) <= ((32767)) / 4)");
  // The margins come before the signs.
  EXPECT_ASSERTION(
      a.set_frame_size(-8192, 0),
      "((width) >= -(((32767)) / 4)) && ((width) <= ((32767)) / 4)");
  EXPECT_ASSERTION(a.set_frame_depth(9000),
                   "((z) >= -(((32767)) / 4)) && ((z) <= ((32767)) / 4)");
  EXPECT_ASSERTION(a.set_frame(rect(0, 0, 16384, 1), 0),
                   "n_frame.reasonable()");
  EXPECT_ASSERTION(a.request_repaint(rect(0, 0, 1, -16384)), "r.reasonable()");
  // Moving a wide frame far right leaves the reasonable range.
  a.set_frame(0, 0, 16000, 1);
  // 8000 passes the margin of 8191, but the right edge would become 8000 + 16000 = 24000.
  EXPECT_ASSERTION(a.set_frame_pos(8000, 0), "m_frame.reasonable()");
}
