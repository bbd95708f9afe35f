// The SDL host: an SDL2 window with an OpenGL 2.0 context that shows the
// emulated 80x25 text screen (on a software GL renderer, a window without
// GL whose surface the CPU draws into), and the three threads (the calling
// thread as host thread, the PIT thread and the program thread) that run a
// program.
#include "tessel_sdl_gl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "application.h"
#include "ibm_font.h"
#include "music_player.h"
#include "surface_renderer.h"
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
  bool m_fullscreen_asked = false; // by the command line
  // On the whole screen by covering it with the window itself, where no
  // window manager would act on SDL's request.
  bool m_covering = false;
};

// Whether the window is on an X server that no window manager runs: one
// that asks for its top-level windows' configure requests. There SDL's
// full-screen request reaches nobody, yet SDL takes the window to be the
// screen's size, and the picture would be drawn offset and cropped.
bool on_bare_x_server(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  XWindowAttributes root;
  return XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
         (root.all_event_masks & SubstructureRedirectMask) == 0;
#else
  (void)window;
  return false;
#endif
}

// What draws the window: the GL renderer on its context, or, for a
// software GL renderer, the CPU into the window's surface.
struct host_renderer {
  gl_text_renderer* m_gl = nullptr;
  surface_text_renderer* m_surface = nullptr;
};

// Draws the screen unless the filter finds it the same as last drawn;
// whether it drew. The picture goes where letterbox puts it in the
// drawable as it is now.
bool redraw(const host_renderer& r, SDL_Window* window, redraw_filter& filter) {
  {
    // Held only for the comparison and the copy, so the program thread's
    // copy into the screen waits at most a few microseconds.
    std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
    if (!filter.try_take(sim::dummy_screen))
      return false;
  }
  if (r.m_surface) {
    // Made anew by SDL after the window's size changed.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface_text_renderer::supports(surface)) {
      // Tried again once the frame cap allows, until the window has a
      // surface again.
      filter.invalidate();
      return true;
    }
    const gl_viewport dest = letterbox(surface->w, surface->h);
    r.m_surface->draw(
        filter.drawn(), surface,
        {dest.x, surface->h - dest.y - dest.height, dest.width, dest.height});
    SDL_UpdateWindowSurface(window);
    return true;
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  const gl_viewport dest = letterbox(width, height);
  r.m_gl->set_black_border(dest.width != width || dest.height != height);
  r.m_gl->draw(filter.drawn(), dest);
  SDL_GL_SwapWindow(window);
  return true;
}

// Draws the start-up screen once where nothing shows it (the back buffer,
// or the surface before it is put on screen) while the program makes its
// first frame: the first redraw then finds the software rasteriser's
// shaders compiled and the surface's memory in place, and comes sooner.
void warm_up(const host_renderer& r, SDL_Window* window) {
  static termel_t cells[sim::screen_cells];
  for (termel_t& t : cells)
    t = sim::start_screen_termel;
  if (r.m_surface) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface_text_renderer::supports(surface))
      r.m_surface->draw(cells, surface, {0, 0, surface->w, surface->h});
    return;
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  r.m_gl->draw(cells, letterbox(width, height));
  glFinish();
}

// Between the window and the whole screen. Leaving the whole screen gives
// the window its size back, which no window manager may do for it.
void toggle_fullscreen(host_view& view, redraw_filter& filter) {
  const bool to_fullscreen = !view.m_fullscreen;
  filter.invalidate();
  if (view.m_covering || (to_fullscreen && on_bare_x_server(view.m_window))) {
    // Nobody else moves or sizes the window there.
    SDL_Rect screen{0, 0, view.m_width, view.m_height};
    if (to_fullscreen &&
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(view.m_window),
                             &screen) != 0) {
      fprintf(stderr, "TESSEL: switching to full screen failed: %s\n",
              SDL_GetError());
      return;
    }
    SDL_SetWindowSize(view.m_window, screen.w, screen.h);
    if (to_fullscreen)
      SDL_SetWindowPosition(view.m_window, screen.x, screen.y);
    else
      SDL_SetWindowPosition(view.m_window, SDL_WINDOWPOS_CENTERED,
                            SDL_WINDOWPOS_CENTERED);
    SDL_RaiseWindow(view.m_window);
    view.m_fullscreen = view.m_covering = to_fullscreen;
    return;
  }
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

// The reader's window, shown, with these flags besides, switched to the
// whole screen once shown when asked, as the keys switch it; null when SDL
// cannot make it.
SDL_Window* open_window(host_view& view, redraw_filter& filter,
                        uint32_t flags) {
  view.m_window =
      SDL_CreateWindow("Tessel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       view.m_width, view.m_height, flags | SDL_WINDOW_SHOWN);
  if (view.m_window && view.m_fullscreen_asked)
    toggle_fullscreen(view, filter);
  return view.m_window;
}

// Whether TESSEL_RENDERER asks for the GL renderer even on a software GL
// renderer, which otherwise draws into the window's surface without GL.
bool choose_gl_forced() {
  const char* env = getenv("TESSEL_RENDERER");
  if (!env || !*env)
    return false;
  if (strcmp(env, "gl") == 0)
    return true;
  fprintf(stderr, "TESSEL: TESSEL_RENDERER=%s is not \"gl\"; it is ignored\n",
          env);
  return false;
}

// Publishing a frame wakes the host thread at once.
std::mutex s_frame_mutex;
std::condition_variable s_frame_published;

// Waits up to timeout_ms for a frame after seq, or for the end of the run.
void wait_for_frame(uint32_t seq, unsigned timeout_ms) {
  std::unique_lock<std::mutex> lock(s_frame_mutex);
  s_frame_published.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return sim::drawn_to_buf_seq.load() != seq || sim::quitting.load();
  });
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
  {
    std::lock_guard<std::mutex> lock(s_frame_mutex);
    sim::drawn_to_buf_seq++;
  }
  s_frame_published.notify_one();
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
  view.m_fullscreen_asked = options.m_fullscreen;
  if (view.m_width <= 0 || view.m_height <= 0) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
      usable = {0, 0, 0, 0};
    default_window_size(usable.w, usable.h, &view.m_width, &view.m_height);
  }

  // The renderer is known only on a context: it is made on a hidden
  // window of its own, without the title that names the reader's window.
  const bool gl_forced = choose_gl_forced();
  // llvmpipe reads its thread count when it starts, here: should the
  // window have no surface below, GL then draws on one rasteriser thread,
  // at half the cost. No other driver reads it; a value set is kept.
  if (!gl_forced)
    setenv("LP_NUM_THREADS", "0", 0);
  SDL_Window* probe =
      SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe)
    return fail_sdl("window creation", nullptr, nullptr);
  SDL_GLContext context = SDL_GL_CreateContext(probe);
  if (!context)
    return fail_sdl("OpenGL context creation", probe, nullptr);
  const char* renderer_name = (const char*)glGetString(GL_RENDERER);
  const std::string gl_renderer = renderer_name ? renderer_name : "";
  const bool software = is_software_renderer(renderer_name);

  redraw_filter filter;
  host_renderer r;
  SDL_Window* window = nullptr;
  static surface_text_renderer s_surface_renderer;
  if (software && !gl_forced) {
    SDL_GL_DeleteContext(context);
    context = nullptr;
    SDL_DestroyWindow(probe);
    probe = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window = open_window(view, filter, 0);
    if (!window)
      return fail_sdl("window creation", nullptr, nullptr);
    if (surface_text_renderer::supports(SDL_GetWindowSurface(window))) {
      r.m_surface = &s_surface_renderer;
    } else {
      fprintf(stderr,
              "TESSEL: no window surface to draw into (%s); drawing with "
              "OpenGL\n",
              SDL_GetError());
      SDL_DestroyWindow(window);
      window = nullptr;
    }
  }
  static gl_text_renderer s_gl_renderer;
  if (!r.m_surface) {
    window = open_window(view, filter, SDL_WINDOW_OPENGL);
    if (!window)
      return fail_sdl("window creation", probe, context);
    if (context) {
      if (SDL_GL_MakeCurrent(window, context) != 0)
        return fail_sdl("OpenGL context creation", window, context);
    } else if (!(context = SDL_GL_CreateContext(window))) {
      return fail_sdl("OpenGL context creation", window, nullptr);
    }
    if (probe)
      SDL_DestroyWindow(probe);
    try_enable_debug_output();
    // A software renderer is given the picture made by the CPU.
    if (!s_gl_renderer.try_setup(software)) {
      SDL_GL_DeleteContext(context);
      SDL_DestroyWindow(window);
      SDL_Quit();
      return 0;
    }
    r.m_gl = &s_gl_renderer;
  }

  std::string silent;
  if (!options.m_music.empty() &&
      !s_music.open(options.m_music, options.m_muted, &silent))
    fprintf(stderr, "TESSEL: %s\n", silent.c_str());

  // Without either thread nothing would ever end the host loop.
  pthread_t pit_thread, program_thread;
  if (pthread_create(&pit_thread, nullptr, sim::timer_thread_main, nullptr))
    fatal_error("cannot start the PIT thread");
  if (pthread_create(&program_thread, nullptr, tessel_thread_main,
                     reinterpret_cast<void*>(program)))
    fatal_error("cannot start the program thread");

  if (r.m_gl)
    r.m_gl->allocate_contents();
  warm_up(r, window);

  // A window that lost its picture is drawn at once, even when the
  // program publishes nothing new; nothing is drawn before the program's
  // first frame, which is always drawn.
  // Under the frame cap a pending frame waits for its turn and is then
  // drawn as the screen is by then, so the newest frame always ends up
  // on view; the program's own frames and timing are untouched.
  frame_cap cap(choose_frame_interval_ms(gl_renderer.c_str()));
  uint32_t output_rendered_seq = 0;
  while (!sim::quitting) {
    uint32_t seq = sim::drawn_to_buf_seq.load();
    bool published = seq != output_rendered_seq;
    unsigned wait = 0;
    if (!published && seq == 0) {
      // The first frame is drawn the moment it is published rather than
      // at the end of a 10 ms poll; after it, the poll paces the host.
      wait_for_frame(seq, 10);
    } else if (!published && filter.valid()) {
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
  if (context)
    SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  pthread_join(program_thread, nullptr);
  pthread_join(pit_thread, nullptr);
  return 0;
}
