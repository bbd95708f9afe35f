// The SDL host: an SDL2 window with an OpenGL 2.0 context that shows the
// emulated 80x25 text screen, and the three threads (the calling thread as
// host thread, the PIT thread and the program thread) that run a program.
#include "tessel_sdl_gl.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "application.h"
#include "ibm_font.h"
#include "music_player.h"
#include "tessel.h"
#include "timer.h"

namespace aux_tessel_sdl_gl {

// The music, when it has some and the machine can play it.
music_player s_music;

// The GL debug entry point exists from GL 4.3 or with KHR_debug; older
// contexts simply go without the messages.
void try_enable_debug_output() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetError(); // a 2.x context rejects the version query
  bool offered = major > 4 || (major == 4 && minor >= 3) ||
                 SDL_GL_ExtensionSupported("GL_KHR_debug");
  if (!offered)
    return;
  auto debug_message_callback =
      (PFNGLDEBUGMESSAGECALLBACKPROC)SDL_GL_GetProcAddress(
          "glDebugMessageCallback");
  if (!debug_message_callback)
    return;
  glEnable(GL_DEBUG_OUTPUT);
  debug_message_callback(log_gl_callback, nullptr);
}

// The window and its state between the window and the whole screen.
struct host_view {
  SDL_Window* m_window = nullptr;
  int m_width = 0, m_height = 0; // the window's size out of full screen
  bool m_fullscreen = false;
};

// Draws the screen unless the filter finds it the same as last drawn;
// whether it drew. The picture goes where letterbox puts it in the
// drawable as it is now.
bool redraw(gl_text_renderer& r, SDL_Window* window, redraw_filter& filter) {
  {
    // Held only for the comparison and the copy, so the program thread's
    // copy into the screen waits at most a few microseconds.
    std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
    if (!filter.try_take(sim::dummy_screen))
      return false;
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  const gl_viewport dest = letterbox(width, height);
  r.set_black_border(dest.width != width || dest.height != height);
  r.draw(filter.drawn(), dest);
  SDL_GL_SwapWindow(window);
  return true;
}

// Between the window and the whole screen. Leaving the whole screen gives
// the window its size back, which no window manager may do for it.
void toggle_fullscreen(host_view& view, redraw_filter& filter) {
  const bool to_fullscreen = !view.m_fullscreen;
  if (SDL_SetWindowFullscreen(view.m_window, to_fullscreen
                                                 ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                 : 0) != 0) {
    fprintf(stderr, "TESSEL: switching to %s failed: %s\n",
            to_fullscreen ? "full screen" : "the window", SDL_GetError());
    return;
  }
  view.m_fullscreen = to_fullscreen;
  if (!to_fullscreen)
    SDL_SetWindowSize(view.m_window, view.m_width, view.m_height);
  filter.invalidate();
}

// The frame cap for the context's renderer and the environment.
unsigned choose_frame_interval_ms(const char* gl_renderer) {
  const char* env = getenv("TESSEL_FRAME_INTERVAL_MS");
  bool rejected = false;
  unsigned interval = frame_interval_ms(gl_renderer, env, &rejected);
  if (rejected)
    fprintf(stderr,
            "TESSEL: TESSEL_FRAME_INTERVAL_MS=%s is not a whole number of "
            "milliseconds up to %u; it is ignored\n",
            env, c_frame_interval_max_ms);
  return interval;
}

void handle_events(host_view& view, redraw_filter& filter) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      application::do_external_abort();
    } else if (event.type == SDL_WINDOWEVENT) {
      if (window_event_needs_redraw(event.window.event))
        filter.invalidate();
    } else if (event.type == SDL_KEYDOWN) {
      // The modifiers of this very event: SDL_GetModState would give the
      // state after every event already queued.
      const SDL_Keymod mods = (SDL_Keymod)event.key.keysym.mod;
      if (s_music.is_open() && is_music_key(mods, event.key.keysym.sym)) {
        if (!event.key.repeat)
          s_music.toggle_muted();
        continue;
      }
      if (is_fullscreen_key(mods, event.key.keysym.sym)) {
        // Held down it would flip on every repeat.
        if (!event.key.repeat)
          toggle_fullscreen(view, filter);
        continue;
      }
      key_code_t key = encode_sdl_key(mods, event.key.keysym.sym);
      if (key != 0)
        sim::last_key.store(key);
    }
  }
}

// One line naming what failed, with SDL's reason; then everything SDL
// created so far is released.
int fail_sdl(const char* what, SDL_Window* window, SDL_GLContext context) {
  fprintf(stderr, "TESSEL: %s failed: %s\n", what, SDL_GetError());
  if (context)
    SDL_GL_DeleteContext(context);
  if (window)
    SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

} // namespace aux_tessel_sdl_gl

using namespace aux_tessel_sdl_gl;

void sim::step_poll() {}

void sim::step_idle() { usleep(5000); }

void sim::step_animate(uint32_t) {}

void sim::step_frame() {
  // On the program's thread, between its frames: the music starts with
  // the first and fades as the outro starts.
  s_music.start();
  s_music.keep_time(timer::now());
  if (application::s_mode == application::mode_outro)
    s_music.fade_out(c_music_fade_out_ms);
  sim::drawn_to_buf_seq++;
}

void GLAPIENTRY log_gl_callback(GLenum, GLenum type, GLuint, GLenum severity,
                                GLsizei, const GLchar* message, const void*) {
  fprintf(stderr,
          "GL CALLBACK: %s type = 0x%x, severity = 0x%x, message = %s\n",
          type == GL_DEBUG_TYPE_ERROR ? "** GL ERROR **" : "", type, severity,
          message);
}

void* tessel_thread_main(void* arg) {
  host_program_t program = reinterpret_cast<host_program_t>(arg);
  sim::fill_start_screen();
  program();
  s_music.fade_out(c_music_end_fade_ms);
  SDL_Delay(1000); // the last frame stays on view
  sim::quitting = true;
  return nullptr;
}

int run_host(host_program_t program, const host_window_options& options) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return fail_sdl("SDL initialisation", nullptr, nullptr);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);

  host_view view;
  view.m_width = options.m_width;
  view.m_height = options.m_height;
  if (view.m_width <= 0 || view.m_height <= 0) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
      usable = {0, 0, 0, 0};
    default_window_size(usable.w, usable.h, &view.m_width, &view.m_height);
  }
  SDL_Window* window = SDL_CreateWindow(
      "Tessel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view.m_width,
      view.m_height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  view.m_window = window;
  if (!window)
    return fail_sdl("window creation", nullptr, nullptr);
  // Switched once shown, as the keys switch it.
  redraw_filter filter;
  if (options.m_fullscreen)
    toggle_fullscreen(view, filter);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context)
    return fail_sdl("OpenGL context creation", window, nullptr);

  try_enable_debug_output();
  std::string silent;
  if (!options.m_music.empty() &&
      !s_music.open(options.m_music, options.m_muted, &silent))
    fprintf(stderr, "TESSEL: %s\n", silent.c_str());
  // A software renderer is given the picture made by the CPU.
  const char* gl_renderer = (const char*)glGetString(GL_RENDERER);
  gl_text_renderer r;
  if (!r.try_setup(is_software_renderer(gl_renderer))) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
  }

  // Without either thread nothing would ever end the host loop.
  pthread_t pit_thread, program_thread;
  if (pthread_create(&pit_thread, nullptr, sim::timer_thread_main, nullptr))
    fatal_error("cannot start the PIT thread");
  if (pthread_create(&program_thread, nullptr, tessel_thread_main,
                     reinterpret_cast<void*>(program)))
    fatal_error("cannot start the program thread");

  r.allocate_contents();

  // A window that lost its picture is drawn at once, even when the
  // program publishes nothing new; nothing is drawn before the program's
  // first frame, which is always drawn.
  // Under the frame cap a pending frame waits for its turn and is then
  // drawn as the screen is by then, so the newest frame always ends up
  // on view; the program's own frames and timing are untouched.
  frame_cap cap(choose_frame_interval_ms(gl_renderer));
  uint32_t output_rendered_seq = 0;
  while (!sim::quitting) {
    uint32_t seq = sim::drawn_to_buf_seq.load();
    bool published = seq != output_rendered_seq;
    unsigned wait = 0;
    if (!published && (filter.valid() || seq == 0)) {
      SDL_Delay(10);
    } else if ((wait = cap.wait_ms(SDL_GetTicks64())) > 0) {
      SDL_Delay(wait < 10 ? wait : 10);
    } else {
      uint64_t started = SDL_GetTicks64();
      if (redraw(r, window, filter))
        cap.drawn(started);
      output_rendered_seq = seq;
    }
    handle_events(view, filter);
  }

  // For the soak probe: how the music kept time with the program.
  if (s_music.is_open() && getenv("TESSEL_MUSIC_REPORT"))
    fprintf(stderr, "TESSEL: %s\n", s_music.timing_report().c_str());
  s_music.close();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  pthread_join(program_thread, nullptr);
  pthread_join(pit_thread, nullptr);
  return 0;
}
