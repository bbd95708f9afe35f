/*
 * Checks how a window element paints its children and what it passes up to its owner. The fixture
 * puts the window in an owner that records each call as text, so a test acts on a child, then
 * compares the recorded strings, the order of painted letters or the cells of a target. Child
 * frames are relative to the window, while recorded rectangles have its origin (10, 5) added;
 * right and bottom edges are exclusive. Tests that look at one action first call owner.take() to
 * drop what the setup recorded. The last tests break preconditions on purpose and name the
 * assertion that must fire.
 */
#include "window_element.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics.h"
#include "screen_element.h"
#include "support/cells.h"
#include "support/death.h"
#include "support/elements.h"
#include "support/paint.h"

using namespace tessel_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Writes its letter into a shared log when painted.
struct logged_element : letter_element {
  // Not owned; the elements of a test share one string, so it shows their order relative to each
  // other.
  std::string* log;
  logged_element(char c, std::string* n_log) : letter_element(c), log(n_log) {}
  void paint(graphics* g) override {
    *log += letter();
    // This override draws nothing itself: without the base call the log would fill but no letter
    // would reach the target.
    letter_element::paint(g);
  }
};

// A window element at (10, 5, 30, 15) shown in a recording owner.
struct window_element_test : ::testing::Test {
  // Members are destroyed in reverse order, so the children go before the window and the window
  // before its owner.
  recording_window owner;
  window_element w;
  std::string order;
  logged_element a{'A', &order}, b{'B', &order}, c{'C', &order};
  void SetUp() override { tessel_test::adopt(w, owner, rect(10, 5, 30, 15)); }
  // The frame is set before there is an owner and the element is shown last, so placing a child
  // records a single repaint, the one from show().
  static void place(element& e, window* in, const rect& f, coord_t z) {
    e.set_frame(f, z);
    e.set_owner(in);
    e.show();
  }
  // Paints w into a 40 x 20 target as its owner would.
  std::string painted() {
    cells target(40, 20, termel::from('.', 7, 0));
    // Each call reports one painting pass only.
    order.clear();
    paint_as_owner(w, target.b);
    return order;
  }
};

} // namespace

// Added as B, A, C but painted by depth 1, 2, 3. All three cover target cell (11, 6), where C,
// painted last, stays on view.
TEST_F(window_element_test, paints_in_ascending_depth) {
  place(b, &w, rect(0, 0, 2, 2), 2);
  place(a, &w, rect(1, 1, 3, 3), 1);
  place(c, &w, rect(0, 1, 2, 2), 3);
  EXPECT_EQ(painted(), "ABC");
  cells target(14, 8, termel::from('.', 7, 0));
  paint_as_owner(w, target.b);
  EXPECT_EQ(chars(target.b, rect(9, 4, 14, 8)), ".....\n"
                                                ".BB..\n"
                                                ".CCA.\n"
                                                "..AA.\n");
}

TEST_F(window_element_test, equal_depths_put_the_last_added_underneath) {
  place(a, &w, rect(0, 0, 2, 1), 4);
  // Both cover column 11 of the target; B, added later, is painted first, so A keeps that cell.
  place(b, &w, rect(1, 0, 3, 1), 4);
  EXPECT_EQ(painted(), "BA");
  cells target(14, 6, termel::from('.', 7, 0));
  paint_as_owner(w, target.b);
  EXPECT_EQ(chars(target.b, rect(10, 5, 14, 6)), "AAB.\n");
}

TEST_F(window_element_test, depth_change_resorts_in_front_of_equals) {
  place(a, &w, rect(0, 0, 1, 1), 1);
  place(b, &w, rect(0, 0, 1, 1), 2);
  place(c, &w, rect(0, 0, 1, 1), 3);
  EXPECT_EQ(painted(), "ABC");
  // A now ties with C at depth 3 and goes before it in the list, so it is painted earlier and lies
  // beneath C.
  a.set_frame_depth(3);
  EXPECT_EQ(painted(), "BAC");
  c.set_frame_depth(0);
  EXPECT_EQ(painted(), "CBA");
}

TEST_F(window_element_test, children_paint_in_their_own_clipped_frames) {
  // A reaches past the right edge of w; B lies entirely outside it.
  place(a, &w, rect(18, 0, 25, 1), 0);
  place(b, &w, rect(25, 0, 27, 1), 0);
  cells target(40, 6, termel::from('.', 7, 0));
  paint_as_owner(w, target.b);
  EXPECT_EQ(chars(target.b, rect(26, 5, 40, 6)), "..AA..........\n");
  EXPECT_EQ(b.paints, 0);
  ASSERT_EQ(a.clips.size(), 1u);
  // The clip is in target coordinates: A's columns 28 to 35 are cut at the window's right edge,
  // 30.
  EXPECT_EQ(a.clips[0], rect(28, 5, 30, 6));
}

TEST_F(window_element_test, show_and_hide_repaint_the_child_frame) {
  place(a, &w, rect(1, 2, 4, 6), 0);
  a.hide();
  EXPECT_THAT(owner.take(),
              ElementsAre("repaint 11,7,14,11", "repaint 11,7,14,11"));
  EXPECT_EQ(painted(), "");
}

TEST_F(window_element_test, moves_repaint_one_box_or_two_old_first) {
  place(a, &w, rect(0, 0, 4, 3), 0);
  owner.take();
  a.set_frame_pos(2, 1);
  // Old box 10,5,14,8 and new box 12,6,16,9 overlap, so one repaint covers both.
  EXPECT_THAT(owner.take(), ElementsAre("repaint 10,5,16,9"));
  a.set_frame_pos(10, 6);
  EXPECT_THAT(owner.take(),
              ElementsAre("repaint 12,6,16,9", "repaint 20,11,24,14"));
  // Frames that only share an edge do not overlap.
  a.set_frame_pos(14, 6);
  EXPECT_THAT(owner.take(),
              ElementsAre("repaint 20,11,24,14", "repaint 24,11,28,14"));
}

TEST_F(window_element_test, depth_change_alone_repaints_the_frame) {
  place(a, &w, rect(0, 0, 4, 3), 0);
  owner.take();
  // The frame stays put, but a new depth can change which sibling is on top, so its cells need
  // painting again.
  a.set_frame_depth(5);
  EXPECT_THAT(owner.take(), ElementsAre("repaint 10,5,14,8"));
}

TEST_F(window_element_test, child_requests_are_cut_to_the_parent) {
  place(a, &w, rect(18, 8, 25, 12), 0);
  owner.take();
  a.request_repaint(rect(0, 0, 1, 1));
  // This part lies wholly right of the window: 31 to 33 is cut to 31 to 30. The request still goes
  // up, with its left edge beyond its right.
  a.request_repaint(rect(3, 0, 5, 1));
  a.request_repaint();
  EXPECT_THAT(owner.take(),
              ElementsAre("repaint 28,13,29,14", "repaint 31,13,30,14",
                          "repaint 28,13,30,15"));
}

TEST_F(window_element_test, hidden_or_ownerless_parent_passes_nothing_up) {
  place(a, &w, rect(0, 0, 2, 2), 0);
  w.hide();
  // Drops what placing and hiding recorded; from here on the owner must hear nothing.
  owner.take();
  a.set_frame_pos(5, 5);
  a.request_repaint();
  a.hide();
  EXPECT_THAT(owner.calls, IsEmpty());
}

TEST_F(window_element_test, locks_count_and_pass_to_the_owner) {
  w.lock_repaint();
  w.lock_repaint();
  w.unlock_repaint();
  w.unlock_repaint();
  // Every call goes up, not just the outermost pair.
  EXPECT_THAT(owner.take(), ElementsAre("lock", "lock", "unlock", "unlock"));
}

TEST_F(window_element_test, offset_repaints_the_whole_frame_once) {
  w.set_offset(point(0, 0));
  EXPECT_THAT(owner.calls, IsEmpty());
  // With no child nothing needs repainting.
  w.set_offset(point(1, 0));
  EXPECT_THAT(owner.calls, IsEmpty());
  w.set_offset(point(0, 0));
  place(a, &w, rect(0, 0, 2, 2), 0);
  owner.take();
  w.set_offset(point(0, 1));
  w.set_offset(point(0, 1));
  // The second call repeats the current offset and adds nothing. The repaint spans the whole
  // window, not just the child's 2 x 2 cells.
  EXPECT_THAT(owner.take(), ElementsAre("repaint 10,5,30,15"));
  w.set_offset(point(0, 0));
}

TEST_F(window_element_test, removing_the_last_child_leaves_nothing_to_paint) {
  place(a, &w, rect(0, 0, 2, 2), 0);
  // The child is never hidden here; losing its owner is enough to take it out of the painting.
  a.set_owner(nullptr);
  EXPECT_EQ(painted(), "");
  place(a, &w, rect(0, 0, 2, 2), 0);
  EXPECT_EQ(painted(), "A");
  a.set_owner(nullptr);
}

TEST(screen_element, is_opaque_by_default) {
  struct blank_screen : screen_element {
    void layout(coord_t width, coord_t height) override {
      set_frame(0, 0, width, height);
    }
    void poll() override {}
    bool handle_key(key_code_t) override { return false; }
    void animate(anim_time_t) override {}
    bool active() const override { return true; }
  } s;
  s.layout(80, 25);
  EXPECT_EQ(s.frame(), rect(0, 0, 80, 25));
  // blank_screen does not override opaque(), so this is the inherited answer.
  EXPECT_TRUE(s.opaque());
}

TEST_F(window_element_test, death_checks) {
  letter_element stranger('S');
  recording_window elsewhere;
  // Visible and owned, but by another window, so only the ownership check can fail.
  place(stranger, &elsewhere, rect(0, 0, 1, 1), 0);
  EXPECT_ASSERTION(w.add_element(&stranger), "e->owner() == this");
  EXPECT_ASSERTION(w.remove_element(&stranger), "e->owner() == this");
  letter_element hidden('H');
  // Owned by the right window but never shown, so the visibility check is the one that fires.
  hidden.set_owner(&w);
  EXPECT_ASSERTION(w.add_element(&hidden), "e->visible()");
  EXPECT_ASSERTION(w.remove_element(&hidden), "e->visible()");
  // No lock is held, so the count drops to -1.
  EXPECT_ASSERTION(w.unlock_repaint(), "m_lock_count >= 0");
  // 32767 / 4 is 8191 in integer division, so 8192 and -8192 are the first offsets out of range.
  EXPECT_ASSERTION(w.set_offset(point(8192, 0)),
                   "((n_offset.x) >= -(((32767)) / 4)) && ((n_offset.x) <= "
                   "((32767)) / 4)");
  EXPECT_ASSERTION(w.set_offset(point(0, -8192)),
                   "((n_offset.y) >= -(((32767)) / 4)) && ((n_offset.y) <= "
                   "((32767)) / 4)");
  // Painting, losing the owner and destruction each require a lock count of zero; this block and
  // the next two hold one lock to show it.
  EXPECT_ASSERTION(
      {
        w.lock_repaint();
        painted();
      },
      "m_lock_count == 0");
  EXPECT_ASSERTION(
      {
        w.lock_repaint();
        w.set_owner(nullptr);
      },
      "m_lock_count == 0");
  EXPECT_ASSERTION(
      {
        window_element* doomed = new window_element;
        doomed->set_owner(&owner);
        doomed->lock_repaint();
        delete doomed;
      },
      "m_lock_count == 0");
  window_element orphan;
  EXPECT_ASSERTION(orphan.lock_repaint(), "has_owner()");
}

TEST_F(window_element_test, entry_search_death_checks) {
  place(a, &w, rect(0, 0, 1, 1), 2);
  place(b, &w, rect(0, 0, 1, 1), 2);
  // a, still visible and owned, is taken out of the list behind its back.
  w.remove_element(&a);
  // B is still listed at the same depth, 2, yet the search must not take it for A; it runs to the
  // end of the list instead.
  EXPECT_ASSERTION(w.remove_element(&a), "i != m_elements.end()");
  w.remove_element(&b);
  // The list is empty now, and a different check reports the missing entry.
  EXPECT_ASSERTION(w.remove_element(&b),
                   "(i != m_elements.end()) && (i->ref == e)");
  // Listed twice: the second entry is found after the first is erased.
  EXPECT_ASSERTION(
      {
        c.set_frame(0, 0, 1, 1, 2);
        c.set_owner(&w);
        c.show();
        w.add_element(&c);
        w.remove_element(&c);
      },
      "j->ref != e");
}
