// The quit prompt on the headless host: it darkens the screens beneath
// without freezing them, shows its question, and confirms or goes back.
#include <gtest/gtest.h>

#include "support/scenario.h"

using namespace tessel_test;

namespace {

// The menu scrolled to scroll with entry's highlight, darkened at level 5:
// light grey on black becomes dark grey (0x07 -> 0x08), the highlight's
// white on magenta becomes light grey on magenta (0x5F -> 0x57); then the
// question in the middle (20 x 3 at (30, 11)).
screen_picture prompt_over_menu(int scroll, int entry) {
  screen_picture s = menu_screen(scroll);
  with_highlight(s, entry, scroll, 0, 80);
  for (termel_t& t : s.cells) {
    const attribute_t a = termel::attr(t);
    t = termel::from((char)termel::character(t), a == 0x07   ? 0x08
                                                 : a == 0x5F ? 0x57
                                                             : a);
  }
  return s.place(fixture_picture_named("assets/quit.tbm"), 30, 11);
}

} // namespace

TEST(quit_prompt, escape_on_the_menu_darkens_it_and_asks) {
  scenario_result r = on_menu()
                          .key(c_menu_rest_ms, c_key_escape)
                          .close(c_menu_rest_ms + 500)
                          .run();
  EXPECT_SCREEN(menu_with(0, 0), r.at(c_menu_rest_ms).cells);
  EXPECT_SCREEN(prompt_over_menu(0, 0), r.at(c_menu_rest_ms + 10).cells);
  // Every frame repaints the menu first, so the darkening never adds up.
  EXPECT_SCREEN(prompt_over_menu(0, 0), r.last().cells);
}

// The prompt is transparent: the menu goes on scrolling beneath it.
TEST(quit_prompt, the_menu_keeps_animating_beneath) {
  scenario_result r = on_menu()
                          .key(c_menu_rest_ms, c_key_end)
                          .key(c_menu_rest_ms + 100, c_key_escape)
                          .close(2 * c_menu_rest_ms)
                          .run();
  EXPECT_SCREEN(prompt_over_menu(105, 6), r.last().cells);
  EXPECT_TRUE(r.last().last_showing_prompt);
}

// Enter, Y, y, q and x confirm, Escape, N and n go back; either way the
// prompt is gone at once (the outro starts below the screen). Other keys do
// nothing in the prompt and go on to the global keys: the arrows change
// nothing, while Q and X quit at once and leave the prompt drawn beneath the
// outro.
TEST(quit_prompt, the_keys_in_the_prompt) {
  struct {
    key_code_t key;
    application::mode_t mode;
    bool prompt_requested, prompt_drawn;
  } cases[] = {{c_key_enter, application::mode_outro, false, false},
               {'Y', application::mode_outro, false, false},
               {'y', application::mode_outro, false, false},
               {'q', application::mode_outro, false, false},
               {'x', application::mode_outro, false, false},
               {c_key_escape, application::mode_menu, false, false},
               {'N', application::mode_menu, false, false},
               {'n', application::mode_menu, false, false},
               {c_key_down, application::mode_menu, true, true},
               {c_key_space, application::mode_menu, true, true},
               {'Q', application::mode_outro, false, true},
               {'X', application::mode_outro, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const uint32_t k = c_menu_rest_ms + 100;
    scenario_result r = on_menu()
                            .key(c_menu_rest_ms, c_key_escape)
                            .key(k, c.key)
                            .close(k + 200)
                            .run();
    const frame_record& after = r.at(k + 10);
    EXPECT_EQ(after.mode, c.mode);
    EXPECT_EQ(after.last_mode, c.mode);
    EXPECT_EQ(after.showing_prompt, c.prompt_requested);
    EXPECT_EQ(after.last_showing_prompt, c.prompt_requested);
    EXPECT_SCREEN(c.prompt_drawn ? prompt_over_menu(0, 0) : menu_with(0, 0),
                  after.cells);
  }
}
