// The intro on the headless host: the logo fading in over the start-up
// screen, the cover's rise, and a key that skips it. Frames are published
// every 10 emulated ms and the intro starts at 0, so the intro's clock at a
// frame is the frame's time.
#include <gtest/gtest.h>

#include "support/scenario.h"

using namespace tessel_test;

namespace {

const fixture_picture& logo() {
  return fixture_picture_named("assets/intro.tbm");
}
const fixture_picture& cover() {
  return fixture_picture_named("6gallery/viewer/KORVA-TESSEL.tbm");
}
// The fixture logo is 22 x 4, centred on the 80 x 25 screen.
const int c_logo_x = 29, c_logo_y = 10;

screen_picture start_with_logo(attribute_t attr) {
  screen_picture s = screen_picture::start_screen();
  return s.place_with_attr(logo(), c_logo_x, c_logo_y, attr);
}

// The start-up screen and the logo, with the cover's top edge at row y.
screen_picture cover_at(int y) {
  screen_picture s = start_with_logo(0x1E);
  return s.place(cover(), 0, y);
}

} // namespace

TEST(intro, the_logo_fades_in_over_the_start_up_screen) {
  scenario_result r = scenario().close(1100).run();
  // The logo's attribute 0x1E (yellow on blue) at fade levels 0, 4, 9, 12
  // and from 13 on (where the fade table leaves both colours); its
  // transparent edge columns show the ':' beneath.
  struct {
    uint32_t ms;
    attribute_t attr;
  } steps[] = {{10, 0x00},  {300, 0x08}, {600, 0x16},  {800, 0x17},
               {860, 0x17}, {870, 0x1E}, {1000, 0x1E}, {1100, 0x1E}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ms);
    EXPECT_SCREEN(start_with_logo(step.attr), r.at(step.ms).cells);
  }
  EXPECT_EQ(r.at(10).cells[(size_t)(c_logo_y * 80 + c_logo_x)], 0x073A);
}

TEST(intro, the_cover_rises_after_six_and_a_half_seconds) {
  scenario_result r = scenario().close(9600).run();
  // Until 6500 ms the cover waits below the screen, then rises 50 rows in
  // 3000 ms (120 ms per row of its 25), truncating toward its start.
  EXPECT_SCREEN(cover_at(25), r.at(6500).cells);
  EXPECT_SCREEN(cover_at(17), r.at(7000).cells);
  EXPECT_SCREEN(cover_at(1), r.at(7990).cells);
  // From 8000 ms its top edge is at row 0: the start-up screen and the logo
  // are gone, and the intro covers everything.
  screen_picture full(0);
  EXPECT_SCREEN(full.place(cover(), 0, 0), r.at(8000).cells);
  EXPECT_SCREEN(full, r.at(8050).cells);
  // At 8060 ms its bottom edge leaves the last row and the menu shows
  // below it, not yet activated: its background at row 0, no highlight.
  screen_picture gap = menu_screen(0);
  EXPECT_SCREEN(gap.place(cover(), 0, -1), r.at(8060).cells);
  screen_picture last_row = menu_screen(0);
  EXPECT_SCREEN(last_row.place(cover(), 0, -24), r.at(9490).cells);
  // At 9500 ms the cover has left; the next poll ends the intro.
  EXPECT_SCREEN(menu_screen(0), r.at(9500).cells);
  EXPECT_EQ(r.at(9500).mode, application::mode_intro);
  EXPECT_EQ(r.at(9510).mode, application::mode_menu);
  EXPECT_EQ(r.at(9510).last_mode, application::mode_menu);
}

// A key finishes the fade and the cover: the next frame shows the menu
// below, and the poll after it ends the intro.
TEST(intro, a_key_skips_to_the_end_at_the_next_frame) {
  struct {
    uint32_t at_ms;
    key_code_t key;
    attribute_t logo_attr; // the logo's fade at the frame of the key
  } cases[] = {{2000, c_key_space, 0x1E}, {300, c_key_down, 0x08}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_ms);
    scenario_result r =
        scenario().key(c.at_ms, c.key).close(c.at_ms + 100).run();
    EXPECT_SCREEN(start_with_logo(c.logo_attr), r.at(c.at_ms).cells);
    EXPECT_SCREEN(menu_screen(0), r.at(c.at_ms + 10).cells);
    EXPECT_EQ(r.at(c.at_ms + 10).mode, application::mode_intro);
    EXPECT_EQ(r.at(c.at_ms + 20).last_mode, application::mode_menu);
  }
}

// q asks first everywhere but here: during the intro it quits at once.
TEST(intro, q_goes_straight_to_the_outro) {
  scenario_result r = scenario().key(3000, 'q').close(3200).run();
  EXPECT_EQ(r.at(3010).mode, application::mode_outro);
  EXPECT_EQ(r.at(3010).last_mode, application::mode_outro);
  for (const frame_record& f : r.frames) {
    EXPECT_NE(f.mode, application::mode_menu) << f.time_ms;
    EXPECT_FALSE(f.showing_prompt) << f.time_ms;
  }
}
