// The frame loop and the navigation on the headless host: the animation
// step after slow frames, which screen gets the keys, the global quit keys,
// the window's close button, and the log of a whole run.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "screen_element.h"
#include "support/app_session.h"
#include "support/death.h"
#include "support/scenario.h"

using namespace tessel_test;

// End scrolls the menu 105 rows in 500 ms: the row at the top measures the
// animation time (105 * t / 500). The frame of k + 20 then takes longer.
TEST(application, a_slow_frame_animates_by_its_whole_periods) {
  const uint32_t k = c_menu_rest_ms;
  struct {
    uint32_t stall_ms;
    uint32_t next_ms, next_row; // the late frame: its time and top row
    uint32_t after_ms, after_row;
  } cases[] = {
      // 35 ms after the mark: 30 ms of animation (clock 50), the mark moves
      // to k + 50 and the next frame is due 5 ms later.
      {35, k + 55, 10, k + 60, 12},
      // 15 ms: 10 ms of animation, the other 5 ms kept for the next frame.
      {15, k + 35, 6, k + 40, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stall_ms);
    scenario_result r = on_menu()
                            .key(k, c_key_end)
                            .stall(k + 20, c.stall_ms)
                            .close(k + 200)
                            .run();
    EXPECT_EQ(top_row(r.at(k + 20).cells), 4);
    EXPECT_EQ(top_row(r.at(c.next_ms).cells), (int)c.next_row);
    EXPECT_EQ(top_row(r.at(c.after_ms).cells), (int)c.after_row);
  }
}

TEST(application, a_stall_of_seconds_animates_by_100_ms_only) {
  const uint32_t k = c_menu_rest_ms;
  scenario_result r =
      on_menu().key(k, c_key_end).stall(k + 20, 3000).close(k + 3200).run();
  // Clock 20 + 100: row 25, not the end of the scroll.
  EXPECT_EQ(top_row(r.at(k + 3025).cells), 25);
  EXPECT_EQ(top_row(r.at(k + 3030).cells), 27);
}

// Q, X and their Ctrl and Alt forms quit at once; q and x ask first.
TEST(application, global_quit_keys_from_the_menu) {
  struct {
    key_code_t key;
    application::mode_t mode;
    bool prompt;
  } cases[] = {{'q', application::mode_menu, true},
               {'x', application::mode_menu, true},
               {'Q', application::mode_outro, false},
               {'X', application::mode_outro, false},
               {c_key_ctrl_q, application::mode_outro, false},
               {c_key_ctrl_x, application::mode_outro, false},
               {c_key_alt_q, application::mode_outro, false},
               {c_key_alt_x, application::mode_outro, false}};
  for (const auto& c : cases)
    expect_state_after_menu_key(c.key, c.mode, c.prompt);
}

// In a section, the prompt has the keys: Escape closes it instead of going
// back to the menu, and the section stays.
TEST(application, the_prompt_has_the_focus_over_a_section) {
  const uint32_t k = 3 * c_menu_rest_ms;
  scenario_result r = on_menu()
                          .key(c_menu_rest_ms, c_key_enter)
                          .key(2 * c_menu_rest_ms, 'q')
                          .key(k, c_key_escape)
                          .close(k + 100)
                          .run();
  EXPECT_EQ(r.at(2 * c_menu_rest_ms + 10).mode, application::mode_submenu);
  EXPECT_TRUE(r.at(2 * c_menu_rest_ms + 10).last_showing_prompt);
  EXPECT_EQ(r.at(k + 10).last_mode, application::mode_submenu);
  EXPECT_FALSE(r.at(k + 10).last_showing_prompt);
}

// Closing the window ends the run where it is: no outro.
TEST(application, closing_the_window_during_the_prompt_skips_the_outro) {
  const uint32_t k = c_menu_rest_ms + 100;
  scenario_result r =
      on_menu().key(c_menu_rest_ms, c_key_escape).close(k).run();
  EXPECT_EQ(r.last().time_ms, k);
  EXPECT_TRUE(r.last().last_showing_prompt);
  EXPECT_EQ(r.end_ms, k);
  for (const frame_record& f : r.frames)
    EXPECT_NE(f.mode, application::mode_outro) << f.time_ms;
}

TEST(application, closing_the_window_twice_is_closing_it_once) {
  scenario_result r = scenario().close(500).close(500).close(510).run();
  EXPECT_EQ(r.end_ms, 500u);
}

// The whole log of a short run: set-up, each key, shut-down; no string of
// the pool is left alive at the end.
TEST(application, a_run_logs_set_up_keys_and_shut_down) {
  scenario_result r = on_menu().key(c_menu_rest_ms, 'Q').run();
  const char* lines[] = {"APPLICATION: tessel 0.1 loading...\n",
                         "APPLICATION: tessel loaded -- enjoy!\n",
                         "APPLICATION: key pressed: 20\n",
                         "APPLICATION: key pressed: 51\n",
                         "APPLICATION: shutting down\n",
                         "APPLICATION: bye!\n"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = r.log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "in\n" << r.log;
    at = found;
  }
  EXPECT_EQ(r.log.find("IMSTRING: "), std::string::npos) << r.log;
  EXPECT_EQ(r.keys_left, 0u);
}

// Every request and transition checks where the machine stands; the
// checks run before any screen is touched.
TEST(application_death, navigation_preconditions) {
  using namespace application;
  struct death_case {
    const char* name;
    std::function<void()> run;
    const char* expr;
  };
  const std::vector<death_case> cases = {
      {"intro finished outside the intro",
       [] {
         s_mode = mode_menu;
         do_next_from_intro();
       },
       "s_mode == mode_intro"},
      {"intro finished under the prompt",
       [] {
         s_mode = mode_intro;
         s_showing_quit_prompt = true;
         do_next_from_intro();
       },
       "!s_showing_quit_prompt"},
      {"a section chosen outside the menu",
       [] {
         s_mode = mode_intro;
         do_submenu_from_menu(imstring("0about/submenu.cfg"));
       },
       "s_mode == mode_menu"},
      {"back from a section outside one",
       [] {
         s_mode = mode_menu;
         do_back_from_submenu();
       },
       "s_mode == mode_submenu"},
      {"an article chosen in the intro",
       [] {
         s_mode = mode_intro;
         do_viewer_from_menu_or_submenu(imstring("a.tbm"));
       },
       "(s_mode == mode_menu) || (s_mode == mode_submenu)"},
      {"back from a viewer that is not open",
       [] {
         s_mode = mode_menu;
         do_back_from_viewer();
       },
       "s_showing_viewer"},
      {"a confirmation without a prompt",
       [] {
         s_mode = mode_menu;
         do_confirm_from_quit_prompt();
       },
       "s_showing_quit_prompt"},
      {"a refusal in the intro",
       [] {
         s_mode = mode_intro;
         s_showing_quit_prompt = true;
         do_back_from_quit_prompt();
       },
       "(s_mode == mode_menu) || (s_mode == mode_submenu)"},
      {"the first mode is not the intro",
       [] {
         s_last_mode = mode_none;
         s_mode = mode_menu;
         update_transitions();
       },
       "s_mode == mode_intro"},
      {"the outro left for another mode",
       [] {
         s_last_mode = mode_outro;
         s_mode = mode_menu;
         update_transitions();
       },
       "should only leave outro mode to quit?"},
      {"a viewer requested without a resource",
       [] {
         s_last_mode = s_mode = mode_menu;
         s_showing_viewer = true;
         update_transitions();
       },
       "s_last_showing_viewer"},
      {"a section requested without a configuration",
       [] {
         s_last_mode = mode_menu;
         s_mode = mode_submenu;
         update_transitions();
       },
       "!config.null_or_empty()"},
      {"no mode has the focus",
       [] {
         s_mode = mode_none;
         focused_screen();
       },
       "no screen has the focus in this mode"},
  };
  for (const death_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_ASSERTION(c.run(), c.expr);
  }
}

// Every picture the screens name must be in the archive and valid: the
// intro, outro and menu read their pictures' sizes when they are set up,
// the prompt and the menu's highlights when they are first drawn. A cover
// or goodbye picture over 136 rows would make too long a rise.
TEST(application_death, a_missing_or_broken_picture_stops_the_program) {
  const tyar_tool::resource broken_logo{"assets/intro.tbm",
                                        {'T', 'B', 'M', 'a', 1, 0, 0, 0, 0}};
  struct death_case {
    const char* name;
    scenario script;
    const char* expr;
  };
  auto without = [](const char* name) {
    return scenario().with_resource(tyar_tool::resource{name, {}});
  };
  auto tall = [](const char* name) {
    return scenario().with_resource(
        picture_resource(solid_picture(name, 80, 137, 0x1F41)));
  };
  const std::vector<death_case> cases = {
      {"no logo", without("assets/intro.tbm"), "valid()"},
      {"a broken logo", scenario().with_resource(broken_logo), "valid()"},
      {"no cover", without("6gallery/viewer/KORVA-TESSEL.tbm"), "valid()"},
      {"no closing logo", without("assets/postlogo.tbm"), "valid()"},
      {"no goodbye picture",
       without("6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm"), "valid()"},
      {"no menu background", without("assets/menu-bg.tbm"), "valid()"},
      {"no highlight of entry 3 when it is selected",
       on_menu()
           .with_resource(tyar_tool::resource{"assets/menu-se3.tbm", {}})
           .key(c_menu_rest_ms, c_key_page_down)
           .key(c_menu_rest_ms + 500, c_key_page_down)
           .key(c_menu_rest_ms + 1000, c_key_page_down),
       "valid()"},
      {"no question when the prompt shows",
       on_menu()
           .with_resource(tyar_tool::resource{"assets/quit.tbm", {}})
           .key(c_menu_rest_ms, c_key_escape),
       "valid()"},
      {"a cover of 137 rows", tall("6gallery/viewer/KORVA-TESSEL.tbm"),
       "n_duration < INT16_MAX / 2"},
      {"a goodbye picture of 137 rows",
       tall("6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm").key(100, 'Q'),
       "n_duration < INT16_MAX / 2"},
  };
  for (const death_case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario s = c.script;
    EXPECT_ASSERTION(s.close(5000).log_to_stderr().run(), c.expr);
  }
}

// Without those moments the same archives run to the end: the prompt's
// picture and a highlight are needed only once they are shown.
TEST(application, pictures_are_read_when_first_needed) {
  scenario_result r =
      on_menu()
          .with_resource(tyar_tool::resource{"assets/quit.tbm", {}})
          .with_resource(tyar_tool::resource{"assets/menu-se3.tbm", {}})
          .key(c_menu_rest_ms, c_key_down)
          .close(2 * c_menu_rest_ms)
          .run();
  EXPECT_SCREEN(menu_with(17, 1), r.last().cells);
}

// An opaque screen in front hides the screens behind it and stops their
// animation. End starts the menu's 500 ms scroll to row 105; Enter then
// slides the last section in over 300 ms, after which it covers the
// screen. Back on the menu, the scroll goes on from where it stopped.
TEST(application, an_opaque_screen_freezes_the_screens_behind_it) {
  const uint32_t k = c_menu_rest_ms;
  scenario_result r = on_menu()
                          .key(k, c_key_end)
                          .key(k + 10, c_key_enter)
                          .key(k + 1000, c_key_escape)
                          .close(k + 1600)
                          .run();
  // The section's left edge at column 3: the menu still shows and moves.
  EXPECT_EQ(top_row(r.at(k + 300).cells), 105 * 300 / 500);
  // From k + 310 the section covers it. Had the menu gone on moving, it
  // would have reached row 105 at k + 500 and stayed there.
  EXPECT_EQ(r.at(k + 1010).last_mode, application::mode_menu);
  // Back from 63, 10 ms a row: 63 + 42 * 50 / 420 after 50 ms.
  EXPECT_EQ(top_row(r.at(k + 1050).cells), 68);
  EXPECT_SCREEN(menu_with(105, 6), r.last().cells);
}

// From an article: the prompt refused goes back to the article, still
// open; a key that quits at once starts the outro with the article left
// open beneath it (the outro has the keys from then on).
TEST(application, the_viewer_under_the_prompt_and_the_outro) {
  const uint32_t k = c_menu_rest_ms;
  scenario_result r = on_menu()
                          .key(k, c_key_enter)
                          .key(k + 1000, c_key_enter)
                          .key(k + 2000, 'q')
                          .key(k + 3000, 'n')
                          .key(k + 4000, 'X')
                          .close(k + 4500)
                          .run();
  const frame_record& viewing = r.at(k + 1900);
  EXPECT_EQ(viewing.last_mode, application::mode_submenu);
  EXPECT_TRUE(viewing.last_showing_viewer);
  EXPECT_TRUE(r.at(k + 2010).last_showing_prompt);
  EXPECT_TRUE(r.at(k + 2010).last_showing_viewer);
  const frame_record& refused = r.at(k + 3010);
  EXPECT_FALSE(refused.last_showing_prompt);
  EXPECT_TRUE(refused.last_showing_viewer);
  EXPECT_EQ(refused.last_mode, application::mode_submenu);
  EXPECT_EQ(screen_diff(viewing.cells, refused.cells), "");
  const frame_record& quitting = r.at(k + 4010);
  EXPECT_EQ(quitting.last_mode, application::mode_outro);
  EXPECT_TRUE(quitting.showing_viewer);
  EXPECT_TRUE(quitting.last_showing_viewer);
}

// Set-up places every screen in the root element at its depth, none but
// the menu (which always is) active before the first frame; front to back
// is the order the frame visits them in, which is not the order of depth.
TEST(application, set_up_stacks_the_six_screens) {
  app_session session;
  const coord_t want_depth[application::c_screen_count] = {
      application::c_quit_prompt_depth, application::c_outro_depth,
      application::c_intro_depth,       application::c_viewer_depth,
      application::c_submenu_depth,     application::c_menu_depth};
  for (int i = 0; i < application::c_screen_count; i++) {
    const screen_element& s = application::screen_front_to_back(i);
    EXPECT_EQ(s.frame_z(), want_depth[i]) << i;
    EXPECT_TRUE(s.has_owner()) << i;
    EXPECT_EQ(s.active(), i == application::c_screen_count - 1) << i;
  }
}
