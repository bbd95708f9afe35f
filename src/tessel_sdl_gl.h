// The SDL2/OpenGL host: the window, the text-mode renderer and the
// translation of window key presses into PC key codes. The pure pieces are
// inline here so that tests can check them without a window.
#pragma once

#include <GL/gl.h>
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <cstring>

#include "keyboard.h"
#include "tessel.h"

const int window_width = 1280;
const int window_height = 960;

// The PC key code of a key press with the given modifier state, 0 for keys
// that produce nothing. Alt wins over Ctrl, Ctrl over Shift; Caps Lock, Num
// Lock and the system keys are ignored.
inline key_code_t encode_sdl_key(SDL_Keymod mods, int32_t code) {
  const bool alt = mods & KMOD_ALT;
  const bool ctrl = mods & KMOD_CTRL;
  const bool shift = mods & KMOD_SHIFT;
  if (code >= 32 && code <= 126) {
    const bool letter = code >= 'a' && code <= 'z';
    if (alt)
      return code == 'q' ? 0x0110 : code == 'x' ? 0x012D : 0;
    if (ctrl)
      return letter ? (key_code_t)(code - 0x60) : 0;
    if (shift && letter)
      return (key_code_t)(code - 0x20);
    return (key_code_t)code;
  }
  if (alt || ctrl || shift)
    return 0;
  switch (code) {
  case SDLK_RETURN:
  case SDLK_RETURN2:
  case SDLK_KP_ENTER:
    return 0x000D;
  case SDLK_ESCAPE:
    return 0x001B;
  case SDLK_UP:
    return 0x0148;
  case SDLK_DOWN:
    return 0x0150;
  case SDLK_LEFT:
    return 0x014B;
  case SDLK_RIGHT:
    return 0x014D;
  case SDLK_HOME:
    return 0x0147;
  case SDLK_END:
    return 0x014F;
  case SDLK_PAGEUP:
    return 0x0149;
  case SDLK_PAGEDOWN:
    return 0x0151;
  default:
    return 0;
  }
}

// Decides whether a published frame is drawn: the program publishes frames
// whether or not anything changed, and a redraw of a still screen is pure
// cost. A frame is drawn when its cells differ from the ones last drawn,
// when nothing has been drawn yet, or when the window lost its picture
// (exposed, resized, restored).
class redraw_filter {
public:
  // Whether the cells must be drawn; when so, they become the last drawn.
  bool try_take(const termel_t* cells) {
    if (m_valid && std::memcmp(cells, m_drawn, sizeof m_drawn) == 0)
      return false;
    std::memcpy(m_drawn, cells, sizeof m_drawn);
    m_valid = true;
    return true;
  }
  // The window must be drawn again whatever the next cells are.
  void invalidate() { m_valid = false; }
  bool valid() const { return m_valid; }

private:
  termel_t m_drawn[sim::screen_cells];
  bool m_valid = false;
};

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

// An orthographic projection, 16 floats in column-major order.
inline void mat4x4_ortho(float* out, float left, float right, float bottom,
                         float top, float znear, float zfar) {
  for (int i = 0; i < 16; i++)
    out[i] = 0.0f;
  out[0] = 2.0f / (right - left);
  out[5] = 2.0f / (top - bottom);
  out[10] = -2.0f / (zfar - znear);
  out[12] = -(right + left) / (right - left);
  out[13] = -(top + bottom) / (top - bottom);
  out[14] = -(zfar + znear) / (zfar - znear);
  out[15] = 1.0f;
}

// A compiled shader of the given kind, or 0 after printing why it failed.
GLuint compile_shader(GLenum shader_type, const char* shader_source);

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
