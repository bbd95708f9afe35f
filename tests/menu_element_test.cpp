// The main menu on the headless host: the scroll to each entry, the
// highlight wipes, and the keys. A key pressed at time K is handled in the
// pass after the frame of K, so the menu's animations have run for T - K ms
// at the frame of T.
#include <gtest/gtest.h>

#include "support/scenario.h"

using namespace tessel_test;

TEST(menu, the_first_activation_wipes_in_entry_0_after_150_ms) {
  scenario_result r = on_menu().close(c_menu_rest_ms).run();
  EXPECT_SCREEN(menu_screen(0), r.at(260).cells);
  screen_picture half = menu_screen(0);
  EXPECT_SCREEN(with_highlight(half, 0, 0, 0, 40), r.at(410).cells);
  EXPECT_SCREEN(menu_with(0, 0), r.at(560).cells);
  EXPECT_SCREEN(menu_with(0, 0), r.last().cells);
}

// Each entry one further down scrolls 10 ms a row to the entry's band
// centred (the first and the last entry to the ends of the background).
TEST(menu, scroll_targets_and_their_durations) {
  struct {
    int target;
    uint32_t ms;
  } entries[] = {{17, 170}, {33, 160}, {49, 160},
                 {65, 160}, {81, 160}, {105, 240}};
  scenario s = on_menu();
  for (uint32_t i = 0; i < 6; i++)
    s.key(c_menu_rest_ms * (i + 1), c_key_down);
  scenario_result r = s.close(c_menu_rest_ms * 7 + 500).run();
  int from = 0;
  for (uint32_t i = 0; i < 6; i++) {
    SCOPED_TRACE(i + 1);
    const uint32_t k = c_menu_rest_ms * (i + 1);
    EXPECT_EQ(top_row(r.at(k).cells), from);
    EXPECT_EQ(top_row(r.at(k + entries[i].ms - 10).cells),
              entries[i].target - 1);
    EXPECT_EQ(top_row(r.at(k + entries[i].ms).cells), entries[i].target);
    EXPECT_SCREEN(menu_with(entries[i].target, (int)i + 1),
                  r.at(k + 600).cells);
    from = entries[i].target;
  }
}

// From the first entry to the last is 105 rows: capped at half a second.
TEST(menu, end_and_home_jump_within_half_a_second) {
  scenario_result r = on_menu()
                          .key(c_menu_rest_ms, c_key_end)
                          .key(2 * c_menu_rest_ms, c_key_home)
                          .close(3 * c_menu_rest_ms)
                          .run();
  EXPECT_EQ(top_row(r.at(c_menu_rest_ms + 250).cells), 52);
  EXPECT_EQ(top_row(r.at(c_menu_rest_ms + 490).cells), 102);
  EXPECT_SCREEN(menu_with(105, 6), r.at(2 * c_menu_rest_ms).cells);
  // Back up: downward runs truncate toward their start.
  EXPECT_EQ(top_row(r.at(2 * c_menu_rest_ms + 250).cells), 53);
  EXPECT_SCREEN(menu_with(0, 0), r.at(3 * c_menu_rest_ms).cells);
}

// The old entry's highlight wipes out from the left over 300 ms while the
// new one's wipes in after 150 ms, and the background scrolls under both.
TEST(menu, a_selection_change_wipes_the_old_highlight_out_and_the_new_in) {
  const uint32_t k = 2 * c_menu_rest_ms;
  scenario_result r = on_menu()
                          .key(c_menu_rest_ms, c_key_down)
                          .key(k, c_key_down)
                          .close(k + 600)
                          .run();
  // 100 ms in: scroll 17 + 16 * 100 / 160 = 27; entry 1's highlight (rows
  // 28-29) has lost its left 26 columns; entry 2's has not started.
  screen_picture at_100 = menu_screen(27);
  EXPECT_SCREEN(with_highlight(at_100, 1, 27, 26, 80), r.at(k + 100).cells);
  // 300 ms in: entry 1's is gone, entry 2's shows its left 40 columns.
  screen_picture at_300 = menu_screen(33);
  EXPECT_SCREEN(with_highlight(at_300, 2, 33, 0, 40), r.at(k + 300).cells);
  EXPECT_SCREEN(menu_with(33, 2), r.at(k + 450).cells);
}

// Selecting again an entry whose highlight is still wiping out makes it
// vanish at once and wipe in again after 150 ms.
TEST(menu, reselecting_a_vanishing_highlight_restarts_its_wipe_in) {
  const uint32_t k = c_menu_rest_ms;
  scenario_result r =
      on_menu().key(k, c_key_down).key(k + 100, c_key_up).close(k + 700).run();
  // Back to entry 0 after 100 ms: the scroll returns from row 10.
  EXPECT_EQ(top_row(r.at(k + 100).cells), 10);
  EXPECT_SCREEN(menu_screen(9), r.at(k + 110).cells);
  EXPECT_SCREEN(menu_screen(0), r.at(k + 250).cells);
  screen_picture half = menu_screen(0);
  EXPECT_SCREEN(with_highlight(half, 0, 0, 0, 40), r.at(k + 400).cells);
}

TEST(menu, keys_at_the_ends_and_unknown_keys_change_nothing) {
  struct {
    const char* name;
    std::vector<key_code_t> keys;
    int scroll, entry;
  } cases[] = {
      {"up and page up on the first entry", {c_key_up, c_key_page_up}, 0, 0},
      {"home on the first entry", {c_key_home}, 0, 0},
      {"down and page down on the last entry",
       {c_key_end, c_key_down, c_key_page_down},
       105,
       6},
      {"page down moves one entry", {c_key_page_down}, 17, 1},
      {"page up moves one entry", {c_key_end, c_key_page_up}, 81, 5},
      {"letters, digits and left do nothing", {'a', '7', c_key_left}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scenario s = on_menu();
    uint32_t t = c_menu_rest_ms;
    for (key_code_t key : c.keys) {
      s.key(t, key);
      t += c_menu_rest_ms;
    }
    scenario_result r = s.close(t).run();
    EXPECT_SCREEN(menu_with(c.scroll, c.entry), r.last().cells);
    EXPECT_EQ(r.last().mode, application::mode_menu);
    // A key that keeps the selection replays no wipe.
    if (c.entry == 0 && c.scroll == 0) {
      EXPECT_SCREEN(menu_with(0, 0), r.at(c_menu_rest_ms + 10).cells);
    }
  }
}

// Enter, Space and Right open the selected section; Escape opens the quit
// prompt and is used up.
TEST(menu, choosing_a_section_and_asking_to_quit) {
  struct {
    key_code_t key;
    application::mode_t mode;
    bool prompt;
  } cases[] = {{c_key_enter, application::mode_submenu, false},
               {c_key_space, application::mode_submenu, false},
               {c_key_right, application::mode_submenu, false},
               {c_key_escape, application::mode_menu, true}};
  for (const auto& c : cases)
    expect_state_after_menu_key(c.key, c.mode, c.prompt);
}

// Back from a section the selection stays and its highlight wipes in again.
TEST(menu, coming_back_keeps_the_selection_and_replays_the_wipe) {
  const uint32_t back = 3 * c_menu_rest_ms;
  scenario_result r = on_menu()
                          .key(c_menu_rest_ms, c_key_down)
                          .key(2 * c_menu_rest_ms, c_key_enter)
                          .key(back, c_key_escape)
                          .close(back + 600)
                          .run();
  EXPECT_EQ(r.at(back + 10).last_mode, application::mode_menu);
  // Once a section screen sliding out (300 ms) would have left, the
  // highlight has been wiping in for 170 ms: 45 columns.
  screen_picture partly = menu_screen(17);
  EXPECT_SCREEN(with_highlight(partly, 1, 17, 0, 45), r.at(back + 320).cells);
  EXPECT_SCREEN(menu_with(17, 1), r.at(back + 460).cells);
}

// The pass that ends the intro hands its key to the menu before the menu is
// activated: with no selection yet, the key is ignored.
TEST(menu, a_key_before_the_first_activation_is_ignored) {
  const key_code_t early_keys[] = {c_key_enter, c_key_right, c_key_down,
                                   c_key_end, c_key_up};
  for (key_code_t key : early_keys) {
    SCOPED_TRACE(key);
    scenario_result r = on_menu().key(110, key).close(c_menu_rest_ms).run();
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_EQ(r.at(120).last_mode, application::mode_menu);
    EXPECT_SCREEN(menu_with(0, 0), r.last().cells);
  }
}
