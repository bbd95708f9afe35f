/*
 * Runs the program from start-up to exit and moves it between its screens. Handlers write the
 * requested state (s_mode and the s_showing_ flags), and update_transitions compares it with the
 * s_last_ copies and calls the matching activate and deactivate functions, which alone bring those
 * copies up to date after set-up. A compile-time table of screens drives construction, depths,
 * ownership, per-frame visibility and teardown, so these loops need no screen names. Each pass of
 * the loop polls, applies transitions, waits out the minimum interval, then animates and presents.
 */
#include "application.h"

#include <array>
#include <cstdio>

#include "inplace.h"
#include "intro_element.h"
#include "keyboard.h"
#include "menu_config.h"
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

// Zero until setup has read the size of the window's back buffer; the layout of the screens
// depends on both.
coord_t s_display_width = 0;
coord_t s_display_height = 0;

// Requested mode, then active mode. A difference between them is a transition still to be made,
// and mode_none is also the brief state between leaving one mode and entering the next.
mode_t s_mode = mode_none;
mode_t s_last_mode = mode_none;
// Arguments for the next activation, stored with the request and cleared when the submenu or
// viewer is deactivated.
imstring s_submenu_config;
imstring s_viewer_resource;
bool s_showing_viewer = false;
bool s_last_showing_viewer = false;
bool s_showing_quit_prompt = false;
bool s_last_showing_quit_prompt = false;

std::atomic<bool> s_quitting{false};

timer s_frame_timer;
timer s_idle_timer;

// Static storage only: the objects are made by setup() on the storage and end with its teardown(),
// so nothing may be reached through -> outside that span.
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

// The screens, one row each, front to back: the order in which the frame
// visits them. A row names the screen's storage, its depth in the root
// element (set-up gives depths and owners, lays the screens out and
// teardown hides them in the order of the depths, back to front) and its
// place in the order of construction, which destruction repeats.
namespace aux_application {

using namespace application;

// Plain function pointers hide the concrete screen types, which lets one constant table serve six
// different classes.
struct screen_row {
  screen_element* (*screen)();
  void (*construct)();
  void (*destroy)();
  coord_t depth;
  int construction_rank;
};

// The storage is a template argument, so each screen gets its own static functions and these need
// no object or context pointer.
template <typename T, inplace<T>& storage> struct screen_storage {
  static screen_element* screen() { return storage; }
  static void construct() { storage.setup(); }
  static void destroy() { storage.teardown(); }
};

template <typename T, inplace<T>& storage>
constexpr screen_row row(coord_t depth, int construction_rank) {
  typedef screen_storage<T, storage> s;
  return {&s::screen, &s::construct, &s::destroy, depth, construction_rank};
}

constexpr screen_row c_screens[] = {
    row<quit_element, s_quit_prompt>(c_quit_prompt_depth, 5),
    row<outro_element, s_outro_screen>(c_outro_depth, 4),
    row<intro_element, s_intro_screen>(c_intro_depth, 0),
    row<viewer_element, s_viewer_screen>(c_viewer_depth, 3),
    row<submenu_element, s_submenu_screen>(c_submenu_depth, 2),
    row<menu_element, s_menu_screen>(c_menu_depth, 1),
};
constexpr int c_rows = (int)(sizeof(c_screens) / sizeof(c_screens[0]));
// screen_front_to_back checks its index against c_screen_count but reads this table, so the two
// sizes must agree.
static_assert(c_rows == c_screen_count, "one row per screen");

typedef std::array<int, c_rows> row_order_t;

// The rows ordered by a key that each row has exactly once.
template <typename Key> constexpr row_order_t order_by(Key key) {
  // A row's place is the number of rows with a smaller key. Two equal keys would claim one place
  // and leave another at its initial 0, naming row 0 a second time.
  row_order_t order{};
  for (int i = 0; i < c_rows; i++) {
    int place = 0;
    for (int j = 0; j < c_rows; j++)
      if (key(c_screens[j]) < key(c_screens[i]))
        place++;
    order[place] = i;
  }
  return order;
}

// The strict comparison also catches ties: a tie makes order_by repeat a row or set equal depths
// side by side, and neither rises.
constexpr bool depths_rise(row_order_t order) {
  for (int i = 1; i < c_rows; i++)
    if (c_screens[order[i - 1]].depth >= c_screens[order[i]].depth)
      return false;
  return true;
}

// Demanding rank i at place i rejects gaps as well as duplicates; ranks 0, 1, 3 would fail at
// place 2.
constexpr bool ranks_count_up(row_order_t order) {
  for (int i = 0; i < c_rows; i++)
    if (c_screens[order[i]].construction_rank != i)
      return false;
  return true;
}

// Depths 20, 30, 10, 3, 2, 1 in table order give {5, 4, 3, 2, 0, 1}: the menu row first, the outro
// row last.
constexpr row_order_t c_back_to_front =
    order_by([](const screen_row& r) { return r.depth; });
// Ranks 5, 4, 0, 3, 2, 1 in table order give {2, 5, 4, 3, 1, 0}, so the intro is built first and
// the quit prompt last.
constexpr row_order_t c_construction =
    order_by([](const screen_row& r) { return r.construction_rank; });
static_assert(depths_rise(c_back_to_front),
              "each screen has a depth of its own");
static_assert(ranks_count_up(c_construction),
              "the construction ranks number the screens from 0");

// Takes an index into c_screens, not a place in one of the sorted orders.
screen_element& screen_at(int row) { return *c_screens[row].screen(); }

} // namespace aux_application

// The keys that end the program at once: Ctrl+Q, Ctrl+X, Q, X, Alt+Q, Alt+X.
// The lower-case q and x ask first.
namespace aux_application {
bool is_immediate_quit_key(key_code_t key) {
  return key == c_key_ctrl_q || key == c_key_ctrl_x || key == 'Q' ||
         key == 'X' || key == c_key_alt_q || key == c_key_alt_x;
}
bool is_quit_key(key_code_t key) { return key == 'q' || key == 'x'; }
} // namespace aux_application

using namespace application;
using namespace aux_application;

// Strings come up first because the archive name is already an imstring, and go down last, after
// the application has released the ones it holds.
void tessel_main() {
  imstring::setup();
  timer::setup();
  resource_manager::setup(imstring(menu_config::c_issue_archive_name));
  application::setup();
  application::run_loop();
  application::teardown();
  resource_manager::teardown_exiting();
  timer::teardown();
  imstring::teardown_exiting();
}

void application::setup() {
  fprintf(stderr, "APPLICATION: tessel 0.1 loading...\n");

  // Starting with active mode none and requested mode intro makes the first update_transitions
  // activate the intro; nothing here does it directly.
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
  for (int row : c_construction)
    c_screens[row].construct();

  // The dot calls above act on the storage, this arrow call on the window inside it. The back
  // buffer's size is read only after it.
  s_win->setup(true);
  s_display_width = s_win->backbuffer().width();
  s_display_height = s_win->backbuffer().height();
  s_main->set_frame(0, 0, s_display_width, s_display_height);

  // Depths are given while the screens have no owner yet, so these changes are not reported to
  // one.
  for (int row : c_back_to_front)
    screen_at(row).set_frame_depth(c_screens[row].depth);
  s_main->set_owner(s_win);
  for (int row : c_back_to_front)
    screen_at(row).set_owner(s_main);

  // The intro views the capture's cells; it does not copy them.
  tessel_assert(s_win->capture());
  // The new bitmap describes the same cells, so the window's capture must stay in place for as
  // long as the intro shows it.
  const bitmap& capture = s_win->capture();
  s_intro_screen->set_capture(
      bitmap(capture.width(), capture.height(), capture.data()));

  // Comes last because it needs the display size found above.
  for (int row : c_back_to_front)
    screen_at(row).layout(s_display_width, s_display_height);

  fprintf(stderr, "APPLICATION: tessel loaded -- enjoy!\n");
}

void application::run_loop() {
  // Both timers are read just before the loop, which keeps the time spent in set-up out of the
  // first frame.
  idle();
  s_frame_timer.read_ms();
  // The flag's sequentially consistent load is the full fence before each
  // test.
  while (!s_quitting.load(std::memory_order_seq_cst)) {
    sim::step_poll();
    // Input comes before transitions, so a screen requested by a key is already active when this
    // pass animates.
    poll_input();
    update_transitions();

    // The wait ends only when at least 10 ms of the frame have passed and the last idle call is
    // under 200 ms old. At 4 ms it keeps idling; after a 250 ms stall it still idles once before
    // going on.
    while (s_idle_timer.peek_ms() >= (uint32_t)s_max_idle_interval_ms ||
           s_frame_timer.peek_ms() < (uint32_t)s_min_poll_interval_ms) {
      sim::step_idle();
      idle();
    }
    // Wide enough for any gap, so that a long stall cannot wrap the check.
    const int64_t frame_ms =
        s_frame_timer.read_exact_ms((uint32_t)s_min_poll_interval_ms);
    // The wait above has already let the minimum pass, so a shorter frame means that the timer's
    // two readings disagree.
    tessel_assert(frame_ms >= (anim_time_t)s_min_poll_interval_ms);
    // The minimum is taken in 64 bits before narrowing: 16 ms stays 16, while a stall of 450 ms
    // becomes a step of 100.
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
  // Everything up to the unlock only gathers changed areas; presenting before the unlock would
  // miss this frame's paint.
  s_win->lock_repaint();
  animate(anim_ms);
  s_main->show();
  s_win->unlock_repaint();
  s_win->present();
}

void application::idle() { s_idle_timer.read_ms(); }

void application::poll_input() {
  // The focus is looked up here and again for every key, because a poll or a key may change the
  // requested state.
  focused_screen().poll();
  while (keyboard::key_event_available()) {
    const key_code_t key = keyboard::read_key_event();
    fprintf(stderr, "APPLICATION: key pressed: %X\n", key);
    // The focused screen has first refusal. A key it handles never reaches the global quit keys,
    // so a screen can use q or x for itself.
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
  // The order is the precedence: outro, quit prompt, viewer, then the base mode. With the prompt
  // raised over an article opened from the menu, the prompt gets the keys.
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
  // Reached with mode_none, which setup replaces before the first poll.
  default:
    tessel_assert_failed("no screen has the focus in this mode", __FILE__,
                         __LINE__, __func__);
  }
}

const screen_element& application::screen_front_to_back(int index) {
  tessel_assert((index >= 0) && (index < c_screen_count));
  return screen_at(index);
}

// Front to back: active screens are animated and shown down to the first
// opaque one; everything behind it, and every inactive screen, is hidden.
void application::animate(anim_time_t anim_ms) {
  bool found_active = false;
  bool found_opaque = false;
  for (const screen_row& row : c_screens) {
    screen_element* const s = row.screen();
    // With the prompt over the menu, the prompt is shown, the inactive rows between are hidden and
    // the menu is shown too, unless the prompt is opaque; then all rows after it are hidden,
    // active or not.
    if (found_opaque || (!found_active && !s->active())) {
      s->hide();
    } else if (s->active()) {
      found_active = true;
      s->animate(anim_ms);
      s->show();
      // Asked after animate, so the answer reflects the state this step has just produced.
      if (s->opaque())
        found_opaque = true;
    } else {
      s->hide();
    }
  }
}

void application::teardown() {
  fprintf(stderr, "APPLICATION: shutting down\n");
  // Everything is hidden while the window still exists; the window's own teardown and the release
  // of the storage follow.
  s_main->hide();
  for (int row : c_back_to_front)
    screen_at(row).hide();
  s_win->teardown();

  s_win.teardown();
  s_main.teardown();
  for (int row : c_construction)
    c_screens[row].destroy();

  // These are globals that outlive this function, so they must let go of their strings before
  // tessel_main tears the string module down.
  s_submenu_config = imstring();
  s_viewer_resource = imstring();
  fprintf(stderr, "APPLICATION: bye!\n");
}

void application::do_external_abort() {
  // Only raises the flag. The pass under way runs to its end, then the loop stops without playing
  // the outro.
  s_quitting.store(true, std::memory_order_seq_cst);
}

// --- Requests ----------------------------------------------------------------

void application::internal_do_cancel_prompts() {
  s_showing_quit_prompt = false;
}

void application::do_next_from_intro() {
  // The handlers assert the state in which their screen can have the focus, so a call from
  // elsewhere stops the program instead of corrupting the navigation.
  tessel_assert(s_mode == mode_intro);
  tessel_assert(!s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  internal_do_cancel_prompts();
  s_mode = mode_menu;
}

// The prompt is raised only over the menu or submenu, with or without the viewer, which is what
// do_back_from_quit_prompt asserts. The intro goes straight to the outro, and during the outro the
// request is ignored.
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
  // The mode and the viewer flag were never changed by the prompt, so clearing this one flag
  // returns to exactly what lay beneath.
  s_showing_quit_prompt = false;
}

// The viewer flag stays: the viewer remains active under the outro.
void application::do_immediate_quit_from_anywhere() {
  // Dropping the prompt with the mode change lets one update_transitions close it and start the
  // outro together.
  internal_do_cancel_prompts();
  s_mode = mode_outro;
}

// The last frame shows the outro at its end before the loop stops.
void application::do_next_from_outro() {
  s_outro_screen->finish_outro();
  s_win->lock_repaint();
  // A step of zero applies the finished state without advancing time. The frame is drawn here by
  // hand, in the same locked sequence as render_frame.
  s_outro_screen->animate(0);
  s_outro_screen->show();
  s_main->show();
  s_win->unlock_repaint();
  s_win->present();
  // Set after the present, so the final picture is already out when the loop sees the flag.
  s_quitting = true;
}

void application::do_submenu_from_menu(const imstring& config) {
  tessel_assert(s_mode == mode_menu);
  tessel_assert(!s_showing_viewer);
  tessel_assert(!s_showing_quit_prompt);
  internal_do_cancel_prompts();
  // Runs at once, at the time of the request; activate with the config follows later, in
  // update_transitions.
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
  // s_mode is left alone, so closing the viewer returns to whichever of the two screens opened it.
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
  // Each base mode is entered only from none, which proves that the previous mode's deactivate
  // function has run.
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
  // An empty config is fatal here, at activation, not in the handler that stored it.
  tessel_assert(!config.null_or_empty());
  s_submenu_screen->activate(config);
  s_last_mode = mode_submenu;
}

void application::deactivate_submenu() {
  tessel_assert(s_last_mode == mode_submenu);
  s_submenu_screen->deactivate();
  // Cannot wipe a config still waiting for use: this function runs only when the requested mode is
  // something other than submenu.
  s_submenu_config = imstring();
  s_last_mode = mode_none;
}

void application::activate_viewer(imstring article_path) {
  // Tests the active mode, not the requested one: the viewer lies over a base screen that has
  // already been activated.
  tessel_assert((s_last_mode == mode_menu) || (s_last_mode == mode_submenu));
  tessel_assert(!article_path.null_or_empty());
  s_viewer_screen->activate(article_path);
  s_last_showing_viewer = true;
}

void application::deactivate_viewer() {
  tessel_assert(s_last_showing_viewer);
  s_viewer_screen->deactivate();
  // Cleared after the viewer has let go; the next request stores a new path before it sets the
  // flag.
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
  // Once quitting is set the active state is frozen, so no screen starts up during the last pass.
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

  // The usual case: the base mode is unchanged, and any overlay change has been dealt with above.
  if (s_mode == s_last_mode)
    return;
  // First half of a mode change. From menu to submenu, deactivate_menu sets s_last_mode to none,
  // and the switch below then calls activate_submenu, which asserts just that.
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
    // The outro has no way back: it ends through s_quitting, which returns from this function
    // before the switch.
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
    // Passes the config that do_submenu_from_menu stored before it changed s_mode.
    activate_submenu(s_submenu_config);
    break;
  case mode_outro:
    activate_outro();
    break;
  default:
    tessel_assert_failed("invalid s_mode", __FILE__, __LINE__, __func__);
  }
}
