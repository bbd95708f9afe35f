// The SDL2/OpenGL host: the window, the text-mode renderer and the
// translation of window key presses into PC key codes. The pure pieces are
// inline here so that tests can check them without a window.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <vector>

#include "gl_renderer.h"
#include "keyboard.h"
#include "redraw_policy.h"
#include "tessel.h"

const int window_width = 1280;
const int window_height = 960;
// The window sizes the host accepts, by width, at 4:3.
const int c_window_width_min = 320;
const int c_window_width_max = 7680;

// The 640x480 step the picture's 4:3 rectangle is scaled by where whole
// multiples fill enough of the drawable: at least 80 % of the largest
// 4:3 rectangle that fits (which touches two sides of the drawable).
const int c_letterbox_step_width = 640;
const int c_letterbox_step_height = 480;
const int c_letterbox_whole_percent = 80;

// Where the picture goes in a drawable of this size, in GL's coordinates:
// at 4:3, by whole multiples of 640x480 where that fills at least 80 %,
// else as large as fits; centred. The default window is covered whole.
inline gl_viewport letterbox(int drawable_width, int drawable_height) {
  if (drawable_width <= 0 || drawable_height <= 0)
    return {0, 0, 0, 0};
  int w = drawable_width, h = drawable_width * 3 / 4;
  if (drawable_width * 3 > drawable_height * 4) {
    h = drawable_height;
    w = drawable_height * 4 / 3;
  }
  int k = drawable_width / c_letterbox_step_width;
  if (drawable_height / c_letterbox_step_height < k)
    k = drawable_height / c_letterbox_step_height;
  if (k >= 1 &&
      k * c_letterbox_step_height * 100 >= h * c_letterbox_whole_percent) {
    w = k * c_letterbox_step_width;
    h = k * c_letterbox_step_height;
  }
  const int top = (drawable_height - h) / 2;
  return {(drawable_width - w) / 2, drawable_height - top - h, w, h};
}

// The largest 4:3 window size within a usable screen area, but never below
// the smallest window.
inline void largest_window_size(int usable_width, int usable_height, int* width,
                                int* height) {
  int w = usable_width;
  if (usable_height * 4 / 3 < w)
    w = usable_height * 4 / 3;
  w -= w % 4; // a whole height at 4:3
  if (w < c_window_width_min)
    w = c_window_width_min;
  *width = w;
  *height = w * 3 / 4;
}

// The window's size when none is asked for: 1280x960, or on a smaller
// usable screen area the largest 4:3 size that fits it. An unknown area
// (0) gives 1280x960.
inline void default_window_size(int usable_width, int usable_height, int* width,
                                int* height) {
  *width = window_width;
  *height = window_height;
  if (usable_width <= 0 || usable_height <= 0 ||
      (usable_width >= window_width && usable_height >= window_height))
    return;
  largest_window_size(usable_width, usable_height, width, height);
}

// Whether a key press is the host's own switch of the music (M, without
// Ctrl or Alt), taken only while an issue's music plays.
inline bool is_music_key(SDL_Keymod mods, int32_t code) {
  return code == SDLK_m && (mods & (KMOD_ALT | KMOD_CTRL)) == 0;
}

// Whether a key press is the host's own switch between window and whole
// screen (F11, or Alt+Enter). Neither gives the program a key code.
inline bool is_fullscreen_key(SDL_Keymod mods, int32_t code) {
  if (code == SDLK_F11)
    return (mods & (KMOD_ALT | KMOD_CTRL | KMOD_SHIFT)) == 0;
  return (code == SDLK_RETURN || code == SDLK_KP_ENTER) &&
         (mods & KMOD_ALT) != 0 && (mods & (KMOD_CTRL | KMOD_SHIFT)) == 0;
}

// The PC key code of a key press with the given modifier state, 0 for keys
// that produce nothing. SDL reports printable keys by their unshifted
// character, letters in lower case; the rules are the keyboard module's.
inline key_code_t encode_sdl_key(SDL_Keymod mods, int32_t code) {
  const keyboard::modifiers m{(mods & KMOD_ALT) != 0, (mods & KMOD_CTRL) != 0,
                              (mods & KMOD_SHIFT) != 0};
  if (code >= 32 && code <= 126)
    return keyboard::encode_character_key(m, code);
  switch (code) {
  case SDLK_RETURN:
  case SDLK_RETURN2:
  case SDLK_KP_ENTER:
    return keyboard::encode_named_key(m, keyboard::key_enter);
  case SDLK_ESCAPE:
    return keyboard::encode_named_key(m, keyboard::key_escape);
  case SDLK_UP:
    return keyboard::encode_named_key(m, keyboard::key_up);
  case SDLK_DOWN:
    return keyboard::encode_named_key(m, keyboard::key_down);
  case SDLK_LEFT:
    return keyboard::encode_named_key(m, keyboard::key_left);
  case SDLK_RIGHT:
    return keyboard::encode_named_key(m, keyboard::key_right);
  case SDLK_HOME:
    return keyboard::encode_named_key(m, keyboard::key_home);
  case SDLK_END:
    return keyboard::encode_named_key(m, keyboard::key_end);
  case SDLK_PAGEUP:
    return keyboard::encode_named_key(m, keyboard::key_page_up);
  case SDLK_PAGEDOWN:
    return keyboard::encode_named_key(m, keyboard::key_page_down);
  default:
    return 0;
  }
}

// Whether a window event means the window's picture must be drawn again.
inline bool window_event_needs_redraw(uint8_t window_event) {
  switch (window_event) {
  case SDL_WINDOWEVENT_SHOWN:
  case SDL_WINDOWEVENT_EXPOSED:
  case SDL_WINDOWEVENT_RESIZED:
  case SDL_WINDOWEVENT_SIZE_CHANGED:
  case SDL_WINDOWEVENT_MAXIMIZED:
  case SDL_WINDOWEVENT_RESTORED:
    return true;
  default:
    return false;
  }
}

// Prints one line per OpenGL debug message.
void GLAPIENTRY log_gl_callback(GLenum source, GLenum type, GLuint id,
                                GLenum severity, GLsizei length,
                                const GLchar* message, const void* userParam);

// How the window opens: its size (0 for the default) and whether it starts
// on the whole screen.
struct host_window_options {
  int m_width = 0;
  int m_height = 0;
  bool m_fullscreen = false;
  // The tracker module (empty: no music), and whether it starts
  // muted.
  std::vector<uint8_t> m_music;
  bool m_muted = false;
};

// Opens the window and runs program on the program thread until it returns
// and its last frame has been on view for a second; the result is main's.
int run_host(host_program_t program, const host_window_options& window = {});

// The program thread: fills the screen with the start-up screen, runs the
// program (arg is its host_program_t), holds its last frame for a second
// and ends the host loops.
void* tessel_thread_main(void* arg);
