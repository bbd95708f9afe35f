// The SDL host: an SDL2 window with an OpenGL 2.0 context that shows the
// emulated 80x25 text screen, and the three threads (the calling thread as
// host thread, the PIT thread and the program thread) that run a program.
#define GL_GLEXT_PROTOTYPES 1
#include "tessel_sdl_gl.h"

#include <GL/glext.h>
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
#include "tessel.h"

using ibm_font::rasterize_contents_t;
using ibm_font::rasterize_structure_t;

namespace aux_tessel_sdl_gl {

const int width_chars = sim::screen_width;
const int height_chars = sim::screen_height;
const int char_cell_width_px = ibm_font::char_cell_width_px;
const int char_cell_height_px = ibm_font::char_cell_height_px;
const int width_px = width_chars * char_cell_width_px;
const int height_px = height_chars * char_cell_height_px;
const int vertex_count =
    width_chars * height_chars * ibm_font::vertices_per_cell;

using namespace ibm_font;

// The shaders in GLSL 1.10.
const std::string vertex_shader_source =
    std::string("#version 110") + vertex_shader_body;
const std::string fragment_shader_source =
    std::string("#version 110") + fragment_shader_body;

// Everything the renderer keeps for the whole run, on the host thread.
struct renderer {
  GLuint vertex_shader = 0;
  GLuint fragment_shader = 0;
  GLuint program = 0;
  GLuint rasterize_structure_vbo = 0;
  GLuint rasterize_contents_vbo = 0;
  GLuint palette_texture = 0;
  GLuint font_texture = 0;
  float projection_matrix[16];
};

rasterize_structure_t g_rasterize_structure_data[vertex_count];
rasterize_contents_t output_buf[vertex_count];
static_assert(sizeof(g_rasterize_structure_data) == 72000, "static geometry");
static_assert(sizeof(output_buf) == 48000, "per-redraw contents");

// "TESSEL: <what> failed" with the shader's or program's info log, or a
// note that there is none.
template <typename Get_iv, typename Get_log>
void print_failure(const char* what, GLuint object, Get_iv get_iv,
                   Get_log get_log) {
  GLint length = 0;
  get_iv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) {
    fprintf(stderr, "TESSEL: %s failed (not able to get log)\n", what);
    return;
  }
  char* log = (char*)malloc((size_t)length);
  get_log(object, length, nullptr, log);
  fprintf(stderr, "TESSEL: %s failed:\n%s\n", what, log);
  free(log);
}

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

void set_texture_parameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Builds shaders, buffers and textures; false after printing the failure.
bool try_setup_renderer(renderer& r) {
  try_enable_debug_output();

  r.vertex_shader =
      compile_shader(GL_VERTEX_SHADER, vertex_shader_source.c_str());
  r.fragment_shader =
      compile_shader(GL_FRAGMENT_SHADER, fragment_shader_source.c_str());
  if (r.vertex_shader == 0 || r.fragment_shader == 0)
    return false;

  r.program = glCreateProgram();
  glAttachShader(r.program, r.vertex_shader);
  glAttachShader(r.program, r.fragment_shader);
  for (int a = attrib_position; a < attrib_count; a++)
    glBindAttribLocation(r.program, a, attrib_names[a]);
  glLinkProgram(r.program);
  GLint status = GL_FALSE;
  glGetProgramiv(r.program, GL_LINK_STATUS, &status);
  if (status == GL_FALSE) {
    print_failure("shader program link", r.program, glGetProgramiv,
                  glGetProgramInfoLog);
    return false;
  }

  glDisable(GL_DEPTH_TEST);
  glClearColor(1.0f, 0.0f, 1.0f, 0.0f);
  glViewport(0, 0, window_width, window_height);

  ibm_font::build_structure(g_rasterize_structure_data, width_chars,
                            height_chars);
  for (int a = attrib_position; a <= attrib_blink; a++)
    glEnableVertexAttribArray(a);

  glGenBuffers(1, &r.rasterize_structure_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.rasterize_structure_vbo);
  glVertexAttribPointer(attrib_position, 2, GL_UNSIGNED_SHORT, GL_FALSE,
                        sizeof(rasterize_structure_t), (const void*)0);
  glVertexAttribPointer(attrib_font_pixel, 2, GL_UNSIGNED_BYTE, GL_FALSE,
                        sizeof(rasterize_structure_t), (const void*)4);
  glBufferData(GL_ARRAY_BUFFER, sizeof(g_rasterize_structure_data),
               g_rasterize_structure_data, GL_STATIC_DRAW);

  glGenBuffers(1, &r.rasterize_contents_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.rasterize_contents_vbo);
  for (int a = attrib_char; a <= attrib_blink; a++)
    glVertexAttribPointer(a, 1, GL_UNSIGNED_BYTE, GL_FALSE,
                          sizeof(rasterize_contents_t),
                          (const void*)(uintptr_t)(a - attrib_char));

  glUseProgram(r.program);
  glUniform1i(glGetUniformLocation(r.program, "u_palette_texture"), 0);
  glUniform1i(glGetUniformLocation(r.program, "u_font_texture"), 1);
  glUniform1i(glGetUniformLocation(r.program, "u_cfg_ice_color"), 0);
  glUniform2f(glGetUniformLocation(r.program, "u_cell_size"),
              (float)char_cell_width_px, (float)char_cell_height_px);
  glUniform1i(glGetUniformLocation(r.program, "u_blink_control"), 1);
  mat4x4_ortho(r.projection_matrix, 0.0f, (float)width_px, (float)height_px,
               0.0f, 0.0f, 256.0f);
  glUniformMatrix4fv(glGetUniformLocation(r.program, "u_projection_matrix"), 1,
                     GL_FALSE, r.projection_matrix);

  glValidateProgram(r.program);
  glGetProgramiv(r.program, GL_VALIDATE_STATUS, &status);
  if (status == GL_FALSE) {
    print_failure("shader program validate", r.program, glGetProgramiv,
                  glGetProgramInfoLog);
    return false;
  }

  glGenTextures(1, &r.palette_texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, r.palette_texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ibm_font::palette_size, 1, 0, GL_RGB,
               GL_UNSIGNED_BYTE, ibm_font::palette_rgb);

  static uint8_t atlas[ibm_font::atlas_bytes];
  ibm_font::build_font_atlas(atlas);
  glGenTextures(1, &r.font_texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, r.font_texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ibm_font::atlas_side,
               ibm_font::atlas_side, 0, GL_RGB, GL_UNSIGNED_BYTE, atlas);
  return true;
}

// Draws the screen unless the filter finds it the same as last drawn.
void redraw(const renderer& r, SDL_Window* window, redraw_filter& filter) {
  {
    // Held only for the comparison and the conversion, so the program
    // thread's copy into the screen waits at most a few microseconds.
    std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
    if (!filter.try_take(sim::dummy_screen))
      return;
    ibm_font::convert_cells(sim::dummy_screen, sim::screen_cells, output_buf);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, r.rasterize_contents_vbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(output_buf), output_buf);
  glDrawArrays(GL_TRIANGLES, 0, vertex_count);
  SDL_GL_SwapWindow(window);
}

void handle_events(redraw_filter& filter) {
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
      key_code_t key = encode_sdl_key((SDL_Keymod)event.key.keysym.mod,
                                      event.key.keysym.sym);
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

void sim::step_frame() { sim::drawn_to_buf_seq++; }

GLuint compile_shader(GLenum shader_type, const char* shader_source) {
  const char* name = shader_type == GL_VERTEX_SHADER     ? "vertex"
                     : shader_type == GL_FRAGMENT_SHADER ? "fragment"
                                                         : "<unknown>";
  GLuint shader = glCreateShader(shader_type);
  if (shader == 0)
    return 0;
  GLint length = (GLint)strlen(shader_source);
  glShaderSource(shader, 1, &shader_source, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_FALSE)
    return shader;

  std::string what = std::string(name) + " shader compilation";
  print_failure(what.c_str(), shader, glGetShaderiv, glGetShaderInfoLog);
  return 0;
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
  SDL_Delay(1000); // the last frame stays on view
  sim::quitting = true;
  return nullptr;
}

int run_host(host_program_t program) {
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

  SDL_Window* window = SDL_CreateWindow(
      "Tessel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
      window_height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window)
    return fail_sdl("window creation", nullptr, nullptr);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context)
    return fail_sdl("OpenGL context creation", window, nullptr);

  renderer r;
  if (!try_setup_renderer(r)) {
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

  glBindBuffer(GL_ARRAY_BUFFER, r.rasterize_contents_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(output_buf), nullptr, GL_DYNAMIC_DRAW);

  // A window that lost its picture is drawn at once, even when the
  // program publishes nothing new; nothing is drawn before the program's
  // first frame, which is always drawn.
  redraw_filter filter;
  uint32_t output_rendered_seq = 0;
  while (!sim::quitting) {
    uint32_t seq = sim::drawn_to_buf_seq.load();
    bool published = seq != output_rendered_seq;
    if (!published && (filter.valid() || seq == 0)) {
      SDL_Delay(10);
    } else {
      redraw(r, window, filter);
      output_rendered_seq = seq;
    }
    handle_events(filter);
  }

  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  pthread_join(program_thread, nullptr);
  pthread_join(pit_thread, nullptr);
  return 0;
}
