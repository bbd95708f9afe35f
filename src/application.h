// Program control: the top-level window, the root element and the six
// screens, the frame loop (input, navigation, idle wait, animation, repaint,
// present) and the navigation state machine. Screens report what the user
// did through the do_ handlers, which change only the requested state; once
// per frame update_transitions brings the active state in line, so a screen
// never activates another directly and several requests in one frame
// collapse into one transition.
#pragma once

#include <atomic>

#include "imstring.h"
#include "termviz.h"
#include "timer.h"

class screen_element;

namespace application {

enum mode_t {
  mode_none = 0,
  mode_intro = 1,
  mode_menu = 2,
  mode_submenu = 3,
  mode_outro = 4,
};

const anim_time_t s_min_poll_interval_ms = 10;
const anim_time_t s_max_idle_interval_ms = 200;
// The longest animation step: a stall never makes an animation jump more.
const anim_time_t s_max_anim_step_ms = 100;

// Screen depths in the root element; higher is in front.
const coord_t c_menu_depth = 1;
const coord_t c_submenu_depth = 2;
const coord_t c_viewer_depth = 3;
const coord_t c_intro_depth = 10;
const coord_t c_quit_prompt_depth = 20;
const coord_t c_outro_depth = 30;

extern coord_t s_display_width;
extern coord_t s_display_height;

// Requested and active navigation state, and the arguments of pending
// activations. Only the application changes them; they are visible so that
// tests can read where the machine stands.
extern mode_t s_mode;
extern mode_t s_last_mode;
extern imstring s_submenu_config;
extern imstring s_viewer_resource;
extern bool s_showing_viewer;
extern bool s_last_showing_viewer;
extern bool s_showing_quit_prompt;
extern bool s_last_showing_quit_prompt;

// Ends the main loop at the start of its next pass; the host thread sets it
// when the window is closed.
extern std::atomic<bool> s_quitting;

extern timer s_frame_timer;
extern timer s_idle_timer;

// Called by tessel_main only, in this order.
void setup();
void run_loop();
void teardown();

// Called from the host thread when the window is closed; harmless to repeat.
void do_external_abort();

// The six screens front to back: quit prompt, outro, intro, viewer,
// submenu, menu. Read-only, for checks of what is shown between frames.
const int c_screen_count = 6;
const screen_element& screen_front_to_back(int index);

// The screen that receives keys, from the requested state.
screen_element& focused_screen();

// One frame's steps, in the loop's order.
void poll_input();
void update_transitions();
void idle();
void animate(anim_time_t anim_ms);
// With repaints locked: animate, show the root; then paint and present.
void render_frame(anim_time_t anim_ms);

// Event handlers, called by the screens and by the global keys.
void do_next_from_intro();
void do_quit_from_anywhere();
void do_confirm_from_quit_prompt();
void do_back_from_quit_prompt();
void do_immediate_quit_from_anywhere();
void do_next_from_outro();
void do_submenu_from_menu(const imstring& config);
void do_back_from_submenu();
void do_viewer_from_menu_or_submenu(const imstring& resource);
void do_back_from_viewer();
void internal_do_cancel_prompts();

} // namespace application
