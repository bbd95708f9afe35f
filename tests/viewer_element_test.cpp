/*
 * Drives the article viewer with keys and explicit time steps, then reads its scroll state and the
 * 80 by 25 screen it paints. Nothing moves by itself: a key changes only the scroll target, and
 * step passes the milliseconds that move the slide and the scrolling. An article must be opened by
 * starting the transition, then activating with a resource name, then letting 300 ms pass; leaving
 * follows the same pattern. The fixture pictures carry row numbers, letters or column digits, so
 * the painted text shows which part of a picture is visible.
 */
#include "viewer_element.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/cells.h"
#include "support/death.h"
#include "support/fixture_magazine.h"
#include "support/paint.h"

namespace {

using tessel_test::cells;

std::string repeat(char c, int n) { return std::string((size_t)n, c); }

// The text of a numbered row: its number in three digits, then dots.
std::string numbered_row(int r, int width = 80) {
  // Three digits keep rows up to 999 at exactly the given width.
  char label[8];
  snprintf(label, sizeof label, "%03d", r);
  return label + repeat('.', width - 3);
}

class viewer_test : public testing::Test {
protected:
  void SetUp() override {
    // The archive must be loaded before an article is opened, since pictures are fetched from it
    // by name.
    tessel_test::load_archive(tessel_test::fixture_resources());
    m_viewer.emplace();
    m_viewer->layout(80, 25);
  }
  void TearDown() override {
    // The viewer goes first, so that it does not outlive the archive its picture came from.
    m_viewer.reset();
    tessel_test::unload_archive();
  }

  // Opens an article as the application does and lets the slide finish.
  void open(const char* resource) {
    // The transition has to be running before activate, which asserts otherwise. The 300 ms below
    // is the full length of the slide, so the tests begin with the picture at rest.
    m_viewer->enter_from_menu_or_submenu();
    m_viewer->activate(imstring(resource));
    step(300);
  }
  void step(anim_time_t ms) { m_viewer->animate(ms); }
  // Only queues up target changes: no time passes here, so the visible row stays put until the
  // next step.
  void keys(std::initializer_list<key_code_t> ks) {
    for (key_code_t k : ks)
      EXPECT_FALSE(m_viewer->handle_key(k));
  }
  // The screen as the viewer paints it over a field of '~'; the rows as
  // text, and the cells.
  std::vector<std::string> rows() {
    paint();
    std::vector<std::string> out;
    const std::string all = tessel_test::chars(m_screen.b);
    // Needs a newline after every row, the last included: without one, find returns npos, nl + 1
    // wraps to 0 and the loop starts over.
    for (size_t at = 0; at < all.size();) {
      const size_t nl = all.find('\n', at);
      out.push_back(all.substr(at, nl - at));
      at = nl + 1;
    }
    return out;
  }
  termel_t cell(coord_t x, coord_t y) {
    paint();
    return m_screen.data[(size_t)(y * 80 + x)];
  }
  void paint() {
    // A fresh field of '~' each time, so cells the viewer leaves alone stand out and nothing
    // remains from an earlier paint.
    m_screen = cells(80, 25, termel::from('~', 0x00));
    tessel_test::paint_as_owner(*m_viewer, m_screen.b);
  }

  std::optional<viewer_element> m_viewer;
  cells m_screen{80, 25, 0};
};

const termel_t c_background = termel::from(' ', 7, 0);

TEST_F(viewer_test, places_each_picture_size) {
  // Offsets centre the picture, and the scroll height is what exceeds 25 rows. A 60 by 10 picture
  // gives (80 - 60) / 2 = 10 and 15 / 2, cut to 7; 100 rows leave 75 to scroll. A negative offset
  // cuts off columns on the left, and a picture taller than the screen starts at row 0.
  struct {
    const char* resource;
    point offset;
    coord_t scroll_height;
  } cases[] = {
      {tessel_test::c_article_tall, point(0, 0), 75},
      {tessel_test::c_article_small, point(10, 7), 0},
      {tessel_test::c_article_wide, point(-10, 0), 15},
      {tessel_test::c_article_exact, point(0, 0), 0},
      {tessel_test::c_article_one_taller, point(0, 0), 1},
      {"no/such/picture.tbm", point(0, 0), 0},
  };
  for (const auto& c : cases) {
    open(c.resource);
    EXPECT_TRUE(m_viewer->viewing_offset() == c.offset) << c.resource;
    EXPECT_EQ(m_viewer->scroll_height(), c.scroll_height) << c.resource;
    // Lets the slide-out finish, so the next case opens from an inactive viewer.
    m_viewer->leave_to_menu_or_submenu();
    m_viewer->deactivate();
    step(300);
  }
}

TEST_F(viewer_test, a_tall_picture_pages_down_and_home_takes_half_a_second) {
  open(tessel_test::c_article_tall);
  EXPECT_EQ(rows()[0], numbered_row(0));
  // A page is 23 rows, two fewer than the screen, so neighbouring pages overlap. The fourth would
  // reach 92 and is held at 75, the scroll height.
  const coord_t targets[] = {23, 46, 69, 75, 75};
  for (coord_t t : targets) {
    keys({c_key_page_down});
    EXPECT_EQ(m_viewer->scroll_y_target(), t);
  }
  // No time passed during the paging above, so the visible row is still 0 and the move is 23 rows
  // at 10 ms each.
  keys({c_key_home, c_key_page_down});
  step(10); // aimed at 23: 230 ms from the next step on
  EXPECT_EQ(m_viewer->scroll_y(), 0);
  step(220);
  EXPECT_EQ(m_viewer->scroll_y(), 22);
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 23);
  std::vector<std::string> r = rows();
  EXPECT_EQ(r[0], numbered_row(23));
  EXPECT_EQ(r[24], numbered_row(47));
  // From 23 to 75 is 52 rows, hence 520 ms after the step that aims.
  keys({c_key_end});
  step(10);
  step(520);
  EXPECT_EQ(m_viewer->scroll_y(), 75);
  EXPECT_EQ(rows()[24], numbered_row(99));
  // At 10 ms a row this would take 750 ms, but Home takes 500. End has just taken 520, so 500 is
  // not a cap on every move.
  keys({c_key_home});
  step(10);
  step(490);
  EXPECT_EQ(m_viewer->scroll_y(), 2); // 75 - 75 x 490 / 500, toward 75
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 0);
  keys({c_key_up, c_key_page_up});
  EXPECT_EQ(m_viewer->scroll_y_target(), 0);
}

TEST_F(viewer_test, a_small_picture_sits_in_the_middle) {
  open(tessel_test::c_article_small);
  // With a scroll height of 0 the keys have nowhere to go.
  keys({c_key_down, c_key_end, c_key_page_down});
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 0);
  std::vector<std::string> r = rows();
  for (int y = 0; y < 7; y++)
    EXPECT_EQ(r[(size_t)y], repeat(' ', 80)) << y;
  for (int y = 7; y < 17; y++)
    EXPECT_EQ(r[(size_t)y], repeat(' ', 10) + repeat((char)('a' + y - 7), 60) +
                                repeat(' ', 10))
        << y;
  // The 15 spare rows split into 7 above and 8 below, as the offset is rounded down.
  for (int y = 17; y < 25; y++)
    EXPECT_EQ(r[(size_t)y], repeat(' ', 80)) << y;
  EXPECT_EQ(cell(0, 0), c_background);
  EXPECT_EQ(cell(79, 10), c_background);
  // Checks the attribute as well as the letter, which the row text cannot show.
  EXPECT_EQ(cell(10, 7), termel::from('a', 0x2E));
}

TEST_F(viewer_test, a_wide_picture_shows_its_middle_columns) {
  open(tessel_test::c_article_wide);
  std::string middle;
  // Each column holds its own last digit. The digits repeat every ten columns, so the text alone
  // would not reveal a shift by ten; the offset is checked separately.
  for (int x = 10; x < 90; x++)
    middle += (char)('0' + x % 10);
  std::vector<std::string> r = rows();
  EXPECT_EQ(r[0], middle);
  EXPECT_EQ(r[24], middle);
}

TEST_F(viewer_test, a_picture_as_tall_as_the_screen_does_not_scroll) {
  open(tessel_test::c_article_exact);
  keys({c_key_end});
  EXPECT_EQ(m_viewer->scroll_y_target(), 0);
  std::vector<std::string> r = rows();
  EXPECT_EQ(r[0], repeat('A', 80));
  EXPECT_EQ(r[24], repeat('Y', 80));
}

TEST_F(viewer_test, one_row_taller_scrolls_by_one) {
  open(tessel_test::c_article_one_taller);
  keys({c_key_page_down});
  EXPECT_EQ(m_viewer->scroll_y_target(), 1);
  keys({c_key_down});
  EXPECT_EQ(m_viewer->scroll_y_target(), 1);
  // The first step only aims; the second covers the single row in 10 ms.
  step(10);
  step(10);
  std::vector<std::string> r = rows();
  EXPECT_EQ(r[0], numbered_row(1));
  EXPECT_EQ(r[24], numbered_row(25));
}

TEST_F(viewer_test, several_keys_between_steps_re_aim_once) {
  open(tessel_test::c_article_tall);
  keys({c_key_down, c_key_down, c_key_down});
  step(10); // aimed from 0 at 3 over 30 ms; it moves from the next step
  EXPECT_EQ(m_viewer->scroll_y(), 0);
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 1);
  // Keys count from the target, not from the visible row: 3 goes to 5 and back to 4, though row 1
  // is on show.
  keys({c_key_down, c_key_down, c_key_up});
  EXPECT_EQ(m_viewer->scroll_y_target(), 4);
  // The step first moves on to 2, then re-aims from there at 4 (20 ms).
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 2);
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 3);
  step(10);
  EXPECT_EQ(m_viewer->scroll_y(), 4);
}

TEST_F(viewer_test, a_missing_picture_shows_the_background_cell) {
  open("no/such/picture.tbm");
  // A failed fetch leaves the viewer open without a picture, and it still paints the whole screen.
  EXPECT_FALSE(m_viewer->viewing().valid());
  keys({c_key_page_down, c_key_end});
  EXPECT_EQ(m_viewer->scroll_y_target(), 0);
  for (const std::string& r : rows())
    EXPECT_EQ(r, repeat(' ', 80));
  EXPECT_EQ(cell(40, 12), c_background);
}

TEST_F(viewer_test, slides_over_what_lies_beneath) {
  m_viewer->enter_from_menu_or_submenu();
  m_viewer->activate(imstring(tessel_test::c_article_tall));
  EXPECT_TRUE(m_viewer->active());
  // While the slide runs, what lies beneath still shows, so the viewer must not claim to cover the
  // screen.
  EXPECT_FALSE(m_viewer->opaque());
  step(150); // 80 - 80 x 150 / 300
  std::vector<std::string> r = rows();
  // The left edge has come from column 80 to 40, so the right half shows the first 40 columns of
  // the picture's row.
  EXPECT_EQ(r[3], repeat('~', 40) + numbered_row(3).substr(0, 40));
  step(150);
  EXPECT_TRUE(m_viewer->opaque());
  EXPECT_EQ(rows()[3], numbered_row(3));
}

TEST_F(viewer_test, escape_during_the_slide_in_reverses_it) {
  m_viewer->enter_from_menu_or_submenu();
  m_viewer->activate(imstring(tessel_test::c_article_tall));
  // 80 x 100 / 300 is cut to 26, and 80 - 26 = 54.
  step(100); // at 54
  m_viewer->leave_to_menu_or_submenu();
  m_viewer->deactivate();
  // The slide-out starts where the slide-in stopped: 54 x 300 / 80 = 202.5, cut to 202. A clock
  // starting at 0 would make the picture jump to column 2.
  step(10); // clock 202 + 10: 80 x 212 / 300
  EXPECT_EQ(rows()[0], repeat('~', 56) + numbered_row(0).substr(0, 24));
}

TEST_F(viewer_test, the_picture_goes_once_the_slide_out_ends) {
  open(tessel_test::c_article_tall);
  m_viewer->leave_to_menu_or_submenu();
  m_viewer->deactivate();
  step(290);
  EXPECT_TRUE(m_viewer->active());
  // The picture is still being painted in the last 10 ms, so it may be released only when the
  // slide ends.
  EXPECT_TRUE(m_viewer->viewing().valid());
  step(10);
  EXPECT_FALSE(m_viewer->active());
  EXPECT_FALSE(m_viewer->viewing().valid());
  // Reopening fetches it again and starts at the top.
  open(tessel_test::c_article_tall);
  EXPECT_TRUE(m_viewer->viewing().valid());
  EXPECT_EQ(m_viewer->scroll_y(), 0);
}

TEST_F(viewer_test, keys_it_does_not_use) {
  open(tessel_test::c_article_tall);
  // handle_key returns false for the scrolling keys too, so the unchanged target below is what
  // shows these were ignored.
  for (key_code_t k : {c_key_enter, c_key_space, c_key_right, (key_code_t)'q'})
    EXPECT_FALSE(m_viewer->handle_key(k));
  EXPECT_EQ(m_viewer->scroll_y_target(), 0);
}

TEST_F(viewer_test, stops_on_activation_without_a_slide) {
  // The text is the asserted condition itself: a negated string literal, which is false whenever
  // it is reached.
  EXPECT_ASSERTION(m_viewer->activate(imstring(tessel_test::c_article_tall)),
                   "!\"should be running a transition animation by now\"");
}

} // namespace
