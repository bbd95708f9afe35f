#include "application.h"

#include <cstdio>

#include "inplace.h"
#include "intro_element.h"
#include "keyboard.h"
#include "menu_element.h"
#include "outro_element.h"
#include "quit_element.h"
#include "resource_manager.h"
#include "submenu_element.h"
#include "tessel.h"
#include "text_window.h"
#include "viewer_element.h"
#include "window_element.h"

namespace application {

coord_t s_display_width = 0;
coord_t s_display_height = 0;

mode_t s_mode = mode_none;
mode_t s_last_mode = mode_none;
imstring s_submenu_config;
imstring s_viewer_resource;
bool s_showing_viewer = false;
bool s_last_showing_viewer = false;
bool s_showing_quit_prompt = false;
bool s_last_showing_quit_prompt = false;

std::atomic<bool> s_quitting{false};

timer s_frame_timer;
timer s_idle_timer;

inplace<text_window> s_win;
inplace<window_element> s_main;
inplace<intro_element> s_intro_screen;
inplace<menu_element> s_menu_screen;
inplace<submenu_element> s_submenu_screen;
inplace<viewer_element> s_viewer_screen;
inplace<outro_element> s_outro_screen;
inplace<quit_element> s_quit_prompt;

// The transitions, called only by update_transitions: the only places that
// change the active state and call the screens' activation methods.
void activate_intro();
void deactivate_intro();
void activate_menu();
void deactivate_menu();
void activate_submenu(imstring config);
void deactivate_submenu();
void activate_viewer(imstring article_path);
void deactivate_viewer();
void activate_quit_prompt();
void deactivate_quit_prompt();
void activate_outro();

} // namespace application

// The keys that end the program at once: Ctrl+Q, Ctrl+X, Q, X, Alt+Q, Alt+X.
// The lower-case q and x ask first.
namespace aux_application {
bool is_immediate_quit_key(key_code_t key) {
  return key == 0x0011 || key == 0x0018 || key == 0x0051 || key == 0x0058 ||
         key == 0x0110 || key == 0x012D;
}
bool is_quit_key(key_code_t key) { return key == 0x0071 || key == 0x0078; }
} // namespace aux_application

using namespace application;

void tessel_main() {
  imstring::setup();
  timer::setup();
  resource_manager::setup(imstring("tessel.tya"));
  application::setup();
  application::run_loop();
  application::teardown();
  resource_manager::teardown_exiting();
  timer::teardown();
  imstring::teardown_exiting();
}

void application::setup() {
  fprintf(stderr, "APPLICATION: tessel 0.1 loading...\n");

  s_last_mode = mode_none;
  s_mode = mode_intro;
  s_submenu_config = imstring();
  s_showing_viewer = false;
  s_last_showing_viewer = false;
  s_viewer_resource = imstring();
  s_showing_quit_prompt = false;
  s_last_showing_quit_prompt = false;

  s_win.setup();
  s_main.setup();
  s_intro_screen.setup();
  s_menu_screen.setup();
  s_submenu_screen.setup();
  s_viewer_screen.setup();
  s_outro_screen.setup();
  s_quit_prompt.setup();

  s_win->setup(true);
  s_display_width = s_win->backbuffer().width();
  s_display_height = s_win->backbuffer().height();
  s_main->set_frame(0, 0, s_display_width, s_display_height);

  s_menu_screen->set_frame_depth(c_menu_depth);
  s_submenu_screen->set_frame_depth(c_submenu_depth);
  s_viewer_screen->set_frame_depth(c_viewer_depth);
  s_intro_screen->set_frame_depth(c_intro_depth);
  s_quit_prompt->set_frame_depth(c_quit_prompt_depth);
  s_outro_screen->set_frame_depth(c_outro_depth);

  s_main->set_owner(s_win);
  s_menu_screen->set_owner(s_main);
  s_submenu_screen->set_owner(s_main);
  s_viewer_screen->set_owner(s_main);
  s_intro_screen->set_owner(s_main);
  s_quit_prompt->set_owner(s_main);
  s_outro_screen->set_owner(s_main);

  // The intro views the capture's cells; it does not copy them.
  tessel_assert(s_win->capture());
  const bitmap& capture = s_win->capture();
  s_intro_screen->set_capture(
      bitmap(capture.width(), capture.height(), capture.data()));

  s_menu_screen->layout(s_display_width, s_display_height);
  s_submenu_screen->layout(s_display_width, s_display_height);
  s_viewer_screen->layout(s_display_width, s_display_height);
  s_intro_screen->layout(s_display_width, s_display_height);
  s_quit_prompt->layout(s_display_width, s_display_height);
  s_outro_screen->layout(s_display_width, s_display_height);

  fprintf(stderr, "APPLICATION: tessel loaded -- enjoy!\n");
}

void application::run_loop() {
  idle();
  s_frame_timer.read_ms();
  // The flag's sequentially consistent load is the full fence before each
  // test.
  while (!s_quitting.load(std::memory_order_seq_cst)) {
    sim::step_poll();
    poll_input();
    update_transitions();

    while (s_idle_timer.peek_ms() >= (uint32_t)s_max_idle_interval_ms ||
           s_frame_timer.peek_ms() < (uint32_t)s_min_poll_interval_ms) {
      sim::step_idle();
      idle();
    }
    // Wide enough for any gap, so that a long stall cannot wrap the check.
    const int64_t frame_ms =
        s_frame_timer.read_exact_ms((uint32_t)s_min_poll_interval_ms);
    tessel_assert(frame_ms >= (anim_time_t)s_min_poll_interval_ms);
    const anim_time_t anim_ms =
        (anim_time_t)min(frame_ms, (int64_t)s_max_anim_step_ms);
    sim::step_animate((uint32_t)anim_ms);

    render_frame(anim_ms);
    sim::step_frame();
  }
}

// Repaints caused by the animations are batched: one paint of the merged
// area, one copy to the screen.
void application::render_frame(anim_time_t anim_ms) {
  s_win->lock_repaint();
  animate(anim_ms);
  s_main->show();
  s_win->unlock_repaint();
  s_win->present();
}

void application::idle() { s_idle_timer.read_ms(); }

void application::poll_input() {
  focused_screen().poll();
  while (keyboard::key_event_available()) {
    const key_code_t key = keyboard::read_key_event();
    fprintf(stderr, "APPLICATION: key pressed: %X\n", key);
    if (focused_screen().handle_key(key))
      continue;
    if (aux_application::is_immediate_quit_key(key))
      do_immediate_quit_from_anywhere();
    else if (aux_application::is_quit_key(key))
      do_quit_from_anywhere();
  }
}

// The requested flags decide, so a key that changes the mode sends the next
// key of the same poll to the new screen.
screen_element& application::focused_screen() {
  if (s_mode == mode_outro)
    return *s_outro_screen;
  if (s_showing_quit_prompt)
    return *s_quit_prompt;
  if (s_showing_viewer)
    return *s_viewer_screen;
  switch (s_mode) {
  case mode_intro:
    return *s_intro_screen;
  case mode_menu:
    return *s_menu_screen;
  case mode_submenu:
    return *s_submenu_screen;
  default:
    tessel_assert_failed("no screen has the focus in this mode", __FILE__,
                         __LINE__, __func__);
  }
}

const screen_element& application::screen_front_to_back(int index) {
  const screen_element* const screens[c_screen_count] = {
      s_quit_prompt,   s_outro_screen,   s_intro_screen,
      s_viewer_screen, s_submenu_screen, s_menu_screen};
  tessel_assert((index >= 0) && (index < c_screen_count));
  return *screens[index];
}

// Front to back: active screens are animated and shown down to the first
// opaque one; everything behind it, and every inactive screen, is hidden.
void application::animate(anim_time_t anim_ms) {
  screen_element* const screens[] = {s_quit_prompt,    s_outro_screen,
                                     s_intro_screen,   s_viewer_screen,
                                     s_submenu_screen, s_menu_screen};
  bool found_active = false;
  bool found_opaque = false;
  for (screen_element* s : screens) {
    if (found_opaque || (!found_active && !s->active())) {
      s->hide();
    } else if (s->active()) {
      found_active = true;
      s->animate(anim_ms);
      s->show();
      if (s->opaque())
        found_opaque = true;
    } else {
      s->hide();
    }
  }
}

void application::teardown() {
  fprintf(stderr, "APPLICATION: shutting down\n");
  s_main->hide();
  s_menu_screen->hide();
  s_submenu_screen->hide();
  s_viewer_screen->hide();
  s_intro_screen->hide();
  s_quit_prompt->hide();
  s_outro_screen->hide();
  s_win->teardown();

  s_win.teardown();
  s_main.teardown();
  s_intro_screen.teardown();
  s_menu_screen.teardown();
  s_submenu_screen.teardown();
  s_viewer_screen.teardown();
  s_outro_screen.teardown();
  s_quit_prompt.teardown();

  s_submenu_config = imstring();
  s_viewer_resource = imstring();
  fprintf(stderr, "APPLICATION: bye!\n");
}

void application::do_external_abort() {
  s_quitting.store(true, std::memory_order_seq_cst);
}

// --- Requests ----------------------------------------------------------------

void application::internal_do_cancel_prompts() {
  s_showing_quit_prompt = false;
}

void application::do_next_from_intro() {
  tessel_assert(s_mode == mode_intro);
  tessel_assert(!s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  internal_do_cancel_prompts();
  s_mode = mode_menu;
}

void application::do_quit_from_anywhere() {
  if (s_mode == mode_outro)
    return;
  if (s_mode == mode_intro) {
    do_immediate_quit_from_anywhere();
    return;
  }
  s_showing_quit_prompt = true;
}

void application::do_confirm_from_quit_prompt() {
  tessel_assert(s_showing_quit_prompt);
  do_immediate_quit_from_anywhere();
}

void application::do_back_from_quit_prompt() {
  tessel_assert(s_showing_quit_prompt);
  tessel_assert((s_mode == mode_menu) || (s_mode == mode_submenu));
  s_showing_quit_prompt = false;
}

// The viewer flag stays: the viewer remains active under the outro.
void application::do_immediate_quit_from_anywhere() {
  internal_do_cancel_prompts();
  s_mode = mode_outro;
}

// The last frame shows the outro at its end before the loop stops.
void application::do_next_from_outro() {
  s_outro_screen->finish_outro();
  s_win->lock_repaint();
  s_outro_screen->animate(0);
  s_outro_screen->show();
  s_main->show();
  s_win->unlock_repaint();
  s_win->present();
  s_quitting = true;
}

void application::do_submenu_from_menu(const imstring& config) {
  tessel_assert(s_mode == mode_menu);
  tessel_assert(!s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  internal_do_cancel_prompts();
  s_submenu_screen->enter_from_menu();
  s_submenu_config = config;
  s_mode = mode_submenu;
}

void application::do_back_from_submenu() {
  tessel_assert(s_mode == mode_submenu);
  tessel_assert(!s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  s_submenu_screen->leave_to_menu();
  s_mode = mode_menu;
}

void application::do_viewer_from_menu_or_submenu(const imstring& resource) {
  tessel_assert((s_mode == mode_menu) || (s_mode == mode_submenu));
  tessel_assert(!s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  s_viewer_screen->enter_from_menu_or_submenu();
  s_viewer_resource = resource;
  s_showing_viewer = true;
}

void application::do_back_from_viewer() {
  tessel_assert((s_mode == mode_menu) || (s_mode == mode_submenu));
  tessel_assert(s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  s_viewer_screen->leave_to_menu_or_submenu();
  s_showing_viewer = false;
}

// --- Transitions -------------------------------------------------------------

void application::activate_intro() {
  tessel_assert(s_last_mode == mode_none);
  s_intro_screen->play_intro();
  s_last_mode = mode_intro;
}

void application::deactivate_intro() {
  tessel_assert(s_last_mode == mode_intro);
  s_last_mode = mode_none;
}

void application::activate_menu() {
  tessel_assert(s_last_mode == mode_none);
  s_last_mode = mode_menu;
  s_menu_screen->activate();
}

void application::deactivate_menu() {
  tessel_assert(s_last_mode == mode_menu);
  s_last_mode = mode_none;
}

void application::activate_submenu(imstring config) {
  tessel_assert(s_last_mode == mode_none);
  tessel_assert(!config.null_or_empty());
  s_submenu_screen->activate(config);
  s_last_mode = mode_submenu;
}

void application::deactivate_submenu() {
  tessel_assert(s_last_mode == mode_submenu);
  s_submenu_screen->deactivate();
  s_submenu_config = imstring();
  s_last_mode = mode_none;
}

void application::activate_viewer(imstring article_path) {
  tessel_assert((s_last_mode == mode_menu) || (s_last_mode == mode_submenu));
  tessel_assert(!article_path.null_or_empty());
  s_viewer_screen->activate(article_path);
  s_last_showing_viewer = true;
}

void application::deactivate_viewer() {
  tessel_assert(s_last_showing_viewer);
  s_viewer_screen->deactivate();
  s_viewer_resource = imstring();
  s_last_showing_viewer = false;
}

void application::activate_quit_prompt() {
  tessel_assert(!s_last_showing_quit_prompt);
  s_quit_prompt->prompt_quit();
  s_last_showing_quit_prompt = true;
}

void application::deactivate_quit_prompt() {
  tessel_assert(s_last_showing_quit_prompt);
  s_last_showing_quit_prompt = false;
}

void application::activate_outro() {
  tessel_assert(s_last_mode == mode_none);
  s_last_mode = mode_outro;
  s_outro_screen->play_outro();
}

// Overlays first, then the base mode; the old mode is always left before
// the new one is entered.
void application::update_transitions() {
  if (s_quitting.load(std::memory_order_seq_cst))
    return;

  if (s_showing_quit_prompt != s_last_showing_quit_prompt) {
    if (s_showing_quit_prompt)
      activate_quit_prompt();
    else
      deactivate_quit_prompt();
  }

  if (s_showing_viewer != s_last_showing_viewer) {
    if (s_showing_viewer && !s_viewer_resource.null_or_empty())
      activate_viewer(s_viewer_resource);
    else
      deactivate_viewer();
  }

  if (s_mode == s_last_mode)
    return;
  switch (s_last_mode) {
  case mode_none:
    tessel_assert(s_mode == mode_intro);
    break;
  case mode_intro:
    deactivate_intro();
    break;
  case mode_menu:
    deactivate_menu();
    break;
  case mode_submenu:
    deactivate_submenu();
    break;
  case mode_outro:
    tessel_assert_failed("should only leave outro mode to quit?", __FILE__,
                         __LINE__, __func__);
  default:
    tessel_assert_failed("invalid s_last_mode", __FILE__, __LINE__, __func__);
  }
  switch (s_mode) {
  case mode_intro:
    activate_intro();
    break;
  case mode_menu:
    activate_menu();
    break;
  case mode_submenu:
    activate_submenu(s_submenu_config);
    break;
  case mode_outro:
    activate_outro();
    break;
  default:
    tessel_assert_failed("invalid s_mode", __FILE__, __LINE__, __func__);
  }
}
