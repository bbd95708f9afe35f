/*
 * Follows a picture from an element to the screen. Showing, moving or repainting a child makes the
 * window paint into its back buffer at once, or at the last unlock while repaints are locked, and
 * present() then copies the bounding box of what was painted to the screen. The two static buffers
 * are filled with different characters before each fixture test, so a string of cells reveals
 * whether a cell was painted, copied or left alone. The last tests cover a second thread reading
 * the screen and the assertions on misuse.
 */
#include "text_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics.h"
#include "rectangle_element.h"
#include "support/cells.h"
#include "support/death.h"
#include "support/elements.h"
#include "tessel.h"

using tessel_test::attrs;
using tessel_test::chars;
using tessel_test::letter_element;
using ::testing::ElementsAre;

namespace {

// A '-' comes from the old screen, a '~' from the old back buffer. A '~' on the screen would mean
// that cells were copied which nothing had painted.
const termel_t c_old_screen = termel::from('-', 7, 0);
const termel_t c_old_back = termel::from('~', 7, 0);
// The marker for cells nothing painted.
const termel_t c_ugly = 0xDB78;

// Paints only its top-left 2 x 1 cells.
struct patch_element : element {
  void paint(graphics* g) override {
    g->draw_rectangle(0, 0, 2, 1, termel::from('P', 14, 0));
  }
};

struct text_window_test : ::testing::Test {
  bitmap screen{80, 25, sim::dummy_screen};
  void SetUp() override {
    std::fill(std::begin(sim::dummy_screen), std::end(sim::dummy_screen),
              c_old_screen);
    // The back buffer is static, so without this fill a window would start with the cells that the
    // previous test painted.
    std::fill(std::begin(aux_text_window::s_backbuffer),
              std::end(aux_text_window::s_backbuffer), c_old_back);
  }
  // Gives e the frame f and shows it as w's child.
  static void attach(text_window& w, element& e, const rect& f) {
    // The order matters: show() hands the element to its owner, which paints the frame straight
    // away, so frame and owner must be set first.
    e.set_frame(f, 0);
    e.set_owner(&w);
    e.show();
  }
  // Attaches a full-screen child, presents it, then resets the screen.
  static void attach_full_screen(text_window& w, element& e) {
    attach(w, e, rect(0, 0, 80, 25));
    w.present();
    std::fill(std::begin(sim::dummy_screen), std::end(sim::dummy_screen),
              c_old_screen);
  }
  // How many screen cells differ from the picture before the test.
  int changed_on_screen() const {
    return (int)std::count_if(std::begin(sim::dummy_screen),
                              std::end(sim::dummy_screen),
                              [](termel_t t) { return t != c_old_screen; });
  }
};

} // namespace

TEST_F(text_window_test, construction_paints_and_copies_nothing) {
  text_window w;
  // The back buffer has its full size from construction, while the capture stays 0 wide until
  // setup(true) or teardown() takes one.
  EXPECT_EQ(w.backbuffer().width(), 80);
  EXPECT_EQ(w.backbuffer().height(), 25);
  EXPECT_EQ(w.capture().width(), 0);
  w.present();
  EXPECT_EQ(changed_on_screen(), 0);
}

TEST_F(text_window_test, setup_captures_the_screen_and_shows_it_again) {
  sim::dummy_screen[0] = termel::from('S', 15, 4);
  sim::dummy_screen[1999] = termel::from('E', 15, 4);
  text_window w;
  w.setup(true);
  ASSERT_EQ(w.capture().width(), 80);
  ASSERT_EQ(w.capture().height(), 25);
  EXPECT_EQ(w.capture().data()[0], termel::from('S', 15, 4));
  EXPECT_EQ(w.capture().data()[1999], termel::from('E', 15, 4));
  EXPECT_EQ(sim::dummy_screen[0], termel::from('S', 15, 4));
  EXPECT_EQ(changed_on_screen(), 2);
}

TEST_F(text_window_test, setup_without_capture_leaves_it_empty) {
  text_window w;
  w.setup(false);
  EXPECT_EQ(w.capture().width(), 0);
  EXPECT_EQ(w.capture().height(), 0);
  EXPECT_EQ(changed_on_screen(), 0);
}

TEST_F(text_window_test, teardown_keeps_the_last_picture) {
  text_window w;
  w.setup(false);
  sim::dummy_screen[81] = termel::from('L', 10, 0);
  w.teardown();
  EXPECT_EQ(w.capture().data()[81], termel::from('L', 10, 0));
  EXPECT_EQ(sim::dummy_screen[81], termel::from('L', 10, 0));
  EXPECT_EQ(changed_on_screen(), 1);
}

TEST_F(text_window_test, unlocked_add_paints_at_once_and_present_copies) {
  text_window w;
  letter_element a('A');
  attach(w, a, rect(2, 1, 5, 3));
  EXPECT_EQ(a.paints, 1);
  EXPECT_EQ(changed_on_screen(), 0);
  w.present();
  EXPECT_EQ(chars(screen, rect(0, 0, 6, 4)), "------\n"
                                             "--AAA-\n"
                                             "--AAA-\n"
                                             "------\n");
  EXPECT_EQ(changed_on_screen(), 6);
  // Nothing new was painted: a second present copies nothing.
  sim::dummy_screen[2 + 80] = c_old_screen;
  w.present();
  EXPECT_EQ(sim::dummy_screen[2 + 80], c_old_screen);
}

TEST_F(text_window_test, unpainted_cells_show_the_marker) {
  text_window w;
  patch_element p;
  attach(w, p, rect(1, 1, 5, 3));
  w.present();
  // The frame is 4 x 2 but the child fills 2 cells. The window lays the marker down before the
  // child paints, so a child that leaves gaps shows them in place of stale cells.
  EXPECT_EQ(chars(screen, rect(0, 0, 6, 4)), "------\n"
                                             "-PPxx-\n"
                                             "-xxxx-\n"
                                             "------\n");
  EXPECT_EQ(attrs(screen, rect(0, 1, 6, 3)), "07 0E 0E DB DB 07\n"
                                             "07 DB DB DB DB 07\n");
  // Attribute 0xDB is 13 << 4 | 11 and 0x78 is 'x', so the marker reads as x in the strings and as
  // DB in the attributes.
  EXPECT_EQ(c_ugly, termel::from('x', 11, 13));
}

TEST_F(text_window_test, repaint_outside_the_child_marks_but_is_not_dirty) {
  text_window w;
  letter_element a('A');
  attach(w, a, rect(0, 0, 2, 2));
  w.present();
  // The requested cells get the marker in the back buffer, but as no child painted there they do
  // not widen the box that present() copies; the screen keeps its '-'.
  w.repaint(rect(3, 0, 5, 1));
  EXPECT_EQ(a.paints, 1);
  EXPECT_EQ(chars(w.backbuffer(), rect(0, 0, 6, 1)), "AA~xx~\n");
  w.present();
  EXPECT_EQ(chars(screen, rect(0, 0, 6, 1)), "AA----\n");
}

TEST_F(text_window_test, repaint_is_cut_to_the_screen) {
  text_window w;
  letter_element a('A');
  attach(w, a, rect(-3, -3, 100, 100));
  ASSERT_EQ(a.clips.size(), 1u);
  EXPECT_EQ(a.clips[0], rect(0, 0, 80, 25));
  // The request reaches past column 80 and row 25 and would write outside the buffer if it were
  // not cut before painting.
  w.repaint(rect(78, 23, 90, 30));
  EXPECT_EQ(a.clips.back(), rect(78, 23, 80, 25));
  w.present();
  EXPECT_EQ(changed_on_screen(), 2000);
}

TEST_F(text_window_test, locked_repaints_merge_into_one_paint) {
  text_window w;
  letter_element a('A');
  attach_full_screen(w, a);
  w.lock_repaint();
  w.lock_repaint();
  w.lock_repaint();
  // Locks nest: two unlocks leave one lock standing, and the third paints the bounding box of both
  // requests, (0,0)-(30,15). That is 450 cells, including those between the two that nobody asked
  // for.
  w.repaint(rect(0, 0, 10, 5));
  w.repaint(rect(20, 10, 30, 15));
  w.unlock_repaint();
  w.unlock_repaint();
  EXPECT_EQ(a.paints, 1);
  w.unlock_repaint();
  EXPECT_EQ(a.paints, 2);
  EXPECT_EQ(a.clips.back(), rect(0, 0, 30, 15));
  // Unlocking again with nothing pending paints nothing.
  w.lock_repaint();
  w.unlock_repaint();
  EXPECT_EQ(a.paints, 2);
  w.present();
  EXPECT_EQ(changed_on_screen(), 30 * 15);
  EXPECT_EQ(chars(screen, rect(28, 13, 32, 16)), "AA--\n"
                                                 "AA--\n"
                                                 "----\n");
}

TEST_F(text_window_test, dirty_box_bounds_every_paint_until_present) {
  text_window w;
  letter_element a('A');
  attach_full_screen(w, a);
  // The box around both paints is (1,1)-(5,4), so cells between them are copied as well. They hold
  // A because the full-screen paint left it in the back buffer.
  w.repaint(rect(1, 1, 2, 2));
  w.repaint(rect(4, 3, 5, 4));
  w.present();
  EXPECT_EQ(chars(screen, rect(0, 0, 6, 5)), "------\n"
                                             "-AAAA-\n"
                                             "-AAAA-\n"
                                             "-AAAA-\n"
                                             "------\n");
}

TEST_F(text_window_test, frame_changes_repaint_old_and_new_areas) {
  text_window w;
  letter_element a('A');
  attach(w, a, rect(0, 0, 3, 2));
  // Overlapping: one repaint of the bounding box, marker where A left.
  a.set_frame_pos(1, 1);
  // The request is the union (0,0)-(4,3), while the child gets it cut to its own frame,
  // (1,1)-(4,3).
  EXPECT_EQ(a.paints, 2);
  EXPECT_EQ(a.clips.back(), rect(1, 1, 4, 3));
  EXPECT_EQ(chars(w.backbuffer(), rect(0, 0, 5, 4)), "xxxx~\n"
                                                     "xAAA~\n"
                                                     "xAAA~\n"
                                                     "~~~~~\n");
  // Disjoint: the old area is repainted first (A no longer covers it).
  a.set_frame_pos(10, 0);
  // The two areas are requested separately. The old one, (1,1)-(4,3), misses the new frame, so it
  // is marked without a paint and the count rises by 1.
  EXPECT_EQ(a.paints, 3);
  EXPECT_EQ(a.clips.back(), rect(10, 0, 13, 2));
  EXPECT_EQ(chars(w.backbuffer(), rect(0, 0, 13, 3)), "xxxx~~~~~~AAA\n"
                                                      "xxxx~~~~~~AAA\n"
                                                      "xxxx~~~~~~~~~\n");
  // A depth change alone repaints the frame.
  a.set_frame_depth(4);
  EXPECT_EQ(a.paints, 4);
  EXPECT_EQ(a.clips.back(), rect(10, 0, 13, 2));
}

namespace {
// Writes down every repaint the window receives, its own included: the
// window asks for them through its virtual interface.
struct logging_text_window : text_window {
  std::vector<std::string> log;
  void repaint(const rect& r) override {
    log.push_back(tessel_test::to_string(r));
    text_window::repaint(r);
  }
};
} // namespace

TEST_F(text_window_test, frame_change_requests_the_old_area_first) {
  logging_text_window w;
  letter_element a('A');
  attach(w, a, rect(0, 0, 3, 2));
  a.set_frame_pos(1, 1);
  a.set_frame_pos(10, 0);
  a.set_frame_depth(4);
  // While locked, the requests are logged but stay pending; the unlock issues one call for their
  // union, (10,0)-(13,2) with (20,5)-(23,7), which is (10,0)-(23,7).
  w.lock_repaint();
  a.set_frame_pos(20, 5);
  w.unlock_repaint();
  EXPECT_THAT(w.log, ElementsAre("0,0,3,2",                // add
                                 "0,0,4,3",                // overlapping move
                                 "1,1,4,3", "10,0,13,2",   // disjoint move
                                 "10,0,13,2",              // depth only
                                 "10,0,13,2", "20,5,23,7", // locked move
                                 "10,0,23,7"));            // at unlock
}

TEST_F(text_window_test, requests_without_a_child_are_dropped_while_locked) {
  text_window w;
  letter_element a('A');
  w.lock_repaint();
  w.repaint(rect(0, 0, 80, 25));
  attach(w, a, rect(2, 1, 4, 2));
  // The full-screen request came before there was a child and is gone; had it been kept, the
  // marker would fill the cells around the frame.
  w.unlock_repaint();
  // Only the child's frame was pending; the rest keeps the old cells.
  EXPECT_EQ(chars(w.backbuffer(), rect(0, 0, 6, 3)), "~~~~~~\n"
                                                     "~~AA~~\n"
                                                     "~~~~~~\n");
  w.present();
  EXPECT_EQ(changed_on_screen(), 2);
}

TEST_F(text_window_test, removed_child_leaves_picture_and_drops_requests) {
  text_window w;
  letter_element a('A');
  attach(w, a, rect(0, 0, 2, 1));
  // Hiding takes the child out of the window, but the cells painted before stay due, so present()
  // still copies AA.
  a.hide();
  w.repaint(rect(0, 0, 80, 25));
  w.present();
  EXPECT_EQ(chars(screen, rect(0, 0, 3, 1)), "AA-\n");
  EXPECT_EQ(chars(w.backbuffer(), rect(0, 0, 3, 1)), "AA~\n");
  // Another child may now be added.
  letter_element b('B');
  attach(w, b, rect(1, 0, 2, 1));
  w.present();
  EXPECT_EQ(chars(screen, rect(0, 0, 3, 1)), "AB-\n");
}

TEST_F(text_window_test, empty_repaint_paints_nothing) {
  text_window w;
  letter_element a('A');
  attach(w, a, rect(0, 0, 80, 25));
  w.present();
  // The first rectangle has width 0 and the second is inverted; both count as empty.
  w.repaint(rect(5, 5, 5, 9));
  w.repaint(rect(9, 9, 3, 3));
  EXPECT_EQ(a.paints, 1);
}

// The host redraws from the screen on its own thread; both sides hold the
// screen mutex, so every picture it sees is a whole presentation.
TEST_F(text_window_test, host_thread_sees_whole_presentations) {
  text_window w;
  rectangle_element r;
  attach(w, r, rect(0, 0, 80, 25));
  w.present();
  std::atomic<bool> done{false};
  // A plain int is enough, since it is read after join().
  int torn = 0;
  std::thread host([&] {
    while (!done) {
      std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
      // The cells compared are the first and last of the picture, so a copy caught half done would
      // show two different letters.
      torn += sim::dummy_screen[1999] != sim::dummy_screen[0];
    }
  });
  for (int i = 0; i < 300; i++) {
    r.set_brush(termel::from((char)('A' + i % 26), 15, 1));
    // set_brush paints into the back buffer, which the host thread does not read; present() is the
    // step that changes the screen.
    w.present();
  }
  done = true;
  host.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(sim::dummy_screen[0], termel::from('A' + 299 % 26, 15, 1));
}

TEST(text_window_death, checks) {
  text_window w;
  letter_element a('A'), b('B');
  a.set_owner(&w);
  a.show();
  EXPECT_ASSERTION(w.add_element(&b), "m_element == NULL");
  EXPECT_ASSERTION(w.remove_element(&b), "e == m_element");
  EXPECT_ASSERTION(w.element_frame_changed(&b, rect(0, 0, 1, 1), 0),
                   "e == m_element");
  // 16384 is one past the largest reasonable coordinate, 16383.
  EXPECT_ASSERTION(w.repaint(rect(0, 0, 16384, 1)), "r.reasonable()");
  EXPECT_ASSERTION(w.unlock_repaint(), "m_lock_count > 0");
  // 127 / 4 is 31, so the 32nd lock fails. The 31 locks below succeed because those taken inside
  // the assertion do not carry over to this window.
  EXPECT_ASSERTION(
      {
        for (int i = 0; i < 32; i++)
          w.lock_repaint();
      },
      "((m_lock_count) >= -(((127)) / 4)) && ((m_lock_count) <= ((127)) / 4)");
  for (int i = 0; i < 31; i++)
    w.lock_repaint();
  for (int i = 0; i < 31; i++)
    w.unlock_repaint();
}

TEST(text_window_death, paint_needs_a_visible_child) {
  text_window w;
  letter_element a('A');
  a.set_frame(0, 0, 2, 2);
  // Called directly instead of through show(), so the element is not visible yet.
  EXPECT_ASSERTION(w.add_element(&a), "e->visible()");
}

TEST(text_window_death, video_helpers_check_arguments) {
  using namespace aux_text_window;
  set_video_mode(3, true);
  set_cursor_style(cursor_invisible, 0, 7);
  set_cursor_style(cursor_visible, 6, 7);
  EXPECT_ASSERTION(set_video_mode(4, false), "mode == 3");
  EXPECT_ASSERTION(set_cursor_style(cursor_visible, 6, 5),
                   "start_row <= end_row");
  EXPECT_ASSERTION(set_cursor_style(cursor_visible, 0, 8), "end_row <= 7");
  EXPECT_ASSERTION(
      set_cursor_style(1, 0, 7),
      "(visible == cursor_visible) || (visible == cursor_invisible)");
}
