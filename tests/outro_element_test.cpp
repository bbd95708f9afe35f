// The outro on the headless host: the goodbye picture (80 x 20 in the
// fixture) rises from below the screen at 120 ms per row of its height,
// the closing logo on black shows once its bottom edge is on the screen,
// and the program ends when it has left, or one frame after a key.
#include <gtest/gtest.h>

#include "support/scenario.h"

using namespace tessel_test;

namespace {

// The prompt confirmed at 1100 ms starts the outro in that pass, so the
// outro's clock at the frame of T is T - 1100.
const uint32_t c_start_ms = 1100;

scenario to_outro() {
  scenario s;
  s.key(100, c_key_space).key(1000, c_key_escape).key(c_start_ms, 'y');
  return s;
}

const fixture_picture& goodbye() {
  return fixture_picture_named("6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm");
}

screen_picture menu_at_rest() {
  screen_picture s = menu_screen(0);
  return with_highlight(s, 0, 0, 0, 80);
}

// Black, with the 16 x 3 closing logo centred at (32, 11).
screen_picture logo_on_black() {
  screen_picture s(termel::from(' ', 7, 0));
  return s.place(fixture_picture_named("assets/postlogo.tbm"), 32, 11);
}

} // namespace

// 45 rows of travel in 2400 ms, truncated toward the start.
TEST(outro, rises_over_the_menu_then_shows_the_logo_on_black) {
  scenario_result r = to_outro().run();
  EXPECT_SCREEN(menu_at_rest(), r.at(c_start_ms + 50).cells);
  screen_picture first_row = menu_at_rest();
  EXPECT_SCREEN(first_row.place(goodbye(), 0, 24), r.at(c_start_ms + 60).cells);
  // Its bottom edge one row below the screen: still over the menu.
  screen_picture over_menu = menu_at_rest();
  EXPECT_SCREEN(over_menu.place(goodbye(), 0, 6),
                r.at(c_start_ms + 1060).cells);
  // On the screen: the black background and the logo behind it.
  screen_picture behind = logo_on_black();
  EXPECT_SCREEN(behind.place(goodbye(), 0, 5), r.at(c_start_ms + 1070).cells);
  screen_picture leaving = logo_on_black();
  EXPECT_SCREEN(leaving.place(goodbye(), 0, -12),
                r.at(c_start_ms + 2000).cells);
  // Gone at 2400 ms; the program ends after that frame's poll, with one more
  // frame published.
  EXPECT_SCREEN(logo_on_black(), r.at(c_start_ms + 2400).cells);
  EXPECT_EQ(r.last().time_ms, c_start_ms + 2410);
  EXPECT_SCREEN(logo_on_black(), r.last().cells);
  EXPECT_EQ(r.end_ms, c_start_ms + 2410);
}

// Any key during the outro ends the program after one more frame, which
// shows the closing logo on black; the quit letters change nothing else.
TEST(outro, a_key_ends_it_after_one_more_frame) {
  const key_code_t any_keys[] = {c_key_space, c_key_escape, 'q', 'x', 'Q', 'X'};
  for (key_code_t key : any_keys) {
    SCOPED_TRACE(key);
    const uint32_t k = c_start_ms + 500;
    scenario_result r = to_outro().key(k, key).run();
    screen_picture mid = menu_at_rest();
    EXPECT_SCREEN(mid.place(goodbye(), 0, 16), r.at(k).cells);
    EXPECT_EQ(r.last().time_ms, k + 10);
    EXPECT_SCREEN(logo_on_black(), r.last().cells);
    EXPECT_EQ(r.last().mode, application::mode_outro);
    EXPECT_FALSE(r.last().showing_prompt);
  }
}
