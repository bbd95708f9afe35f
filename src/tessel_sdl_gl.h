// The SDL2/OpenGL host: the window, the text-mode renderer and the
// translation of window key presses into PC key codes. The pure pieces are
// inline here so that tests can check them without a window.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_video.h>

#include <cstdint>

#include "gl_renderer.h"
#include "keyboard.h"
#include "redraw_policy.h"
#include "tessel.h"

const int window_width = 1280;
const int window_height = 960;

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

// Opens the window and runs program on the program thread until it returns
// and its last frame has been on view for a second; the result is main's.
int run_host(host_program_t program);

// The program thread: fills the screen with the start-up screen, runs the
// program (arg is its host_program_t), holds its last frame for a second
// and ends the host loops.
void* tessel_thread_main(void* arg);
