// The web host: the reader in a browser page, compiled with Emscripten.
// The page has one thread, so the program logic runs on it, as on the
// headless host: each idle pass of the frame loop yields to the browser
// (emscripten_sleep under ASYNCIFY, so the loop itself stays as it is on the
// desktop) and then credits the real time that passed to emulated time.
// Frames are drawn with WebGL 1 from the same vertex records, palette and
// font atlas as the window; keys come from the page's keyboard events.
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "application.h"
#include "ibm_font.h"
#include "keyboard.h"
#include "tessel.h"
#include "web_page.h"

using ibm_font::rasterize_contents_t;
using ibm_font::rasterize_structure_t;

namespace aux_tessel_web {

const int width_chars = sim::screen_width;
const int height_chars = sim::screen_height;
const int width_px = width_chars * ibm_font::char_cell_width_px;
const int height_px = height_chars * ibm_font::char_cell_height_px;
const int vertex_count = sim::screen_cells * ibm_font::vertices_per_cell;

using namespace ibm_font;

// The shaders in GLSL ES 1.00, with the precisions WebGL asks for.
const std::string vertex_shader_source =
    std::string("#version 100\nprecision highp float;") + vertex_shader_body;
const std::string fragment_shader_source =
    std::string("#version 100\nprecision mediump float;") +
    fragment_shader_body;

rasterize_structure_t g_rasterize_structure_data[vertex_count];
rasterize_contents_t output_buf[vertex_count];
GLuint s_contents_vbo = 0;

// The cells last drawn: the program publishes frames whether or not they
// changed, and the page keeps showing what was drawn.
termel_t s_drawn[sim::screen_cells];
bool s_drawn_valid = false;

// Tells the page that a new picture is on the canvas, or that the reader
// has ended; the page shows the end, and tests wait on both.
EM_JS(void, page_drew, (uint32_t now_ms), {
  Module.tessel_frames = (Module.tessel_frames || 0) + 1;
  Module.tessel_drawn_ms = now_ms;
});
EM_JS(void, page_cannot_draw, (), {
  if (Module.tessel_cannot_draw)
    Module.tessel_cannot_draw();
});
EM_JS(void, page_ended, (), {
  Module.tessel_has_ended = true;
  if (Module.tessel_ended)
    Module.tessel_ended();
});

// The real clock for the PIT loop: waiting yields to the browser.
class browser_clock : public sim::pit_clock {
public:
  int64_t now_us() override { return (int64_t)(emscripten_get_now() * 1000); }
  void sleep_us(int64_t us) override {
    emscripten_sleep((unsigned)(us / 1000));
  }
};

browser_clock s_clock;
sim::pit_loop* s_pit = nullptr;

void print_log(const char* what, GLuint object, bool shader) {
  char log[1024] = "";
  if (shader)
    glGetShaderInfoLog(object, sizeof log, nullptr, log);
  else
    glGetProgramInfoLog(object, sizeof log, nullptr, log);
  fprintf(stderr, "TESSEL: %s failed:\n%s\n", what, log);
}

GLuint compile(GLenum type, const char* source, const char* name) {
  GLuint shader = glCreateShader(type);
  if (shader == 0)
    return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_FALSE)
    return shader;
  char what[64];
  snprintf(what, sizeof what, "%s shader compilation", name);
  print_log(what, shader, true);
  return 0;
}

void set_texture_parameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The WebGL context on the page's canvas and everything the renderer
// keeps; false after printing what failed.
bool try_setup_renderer() {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = false;
  attrs.depth = false;
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.majorVersion = 1;
  attrs.minorVersion = 0;
  // The canvas keeps its picture between frames the program leaves alone.
  attrs.preserveDrawingBuffer = true;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context("#canvas", &attrs);
  if (context <= 0) {
    fprintf(stderr, "TESSEL: WebGL context creation failed (%d)\n",
            (int)context);
    return false;
  }
  emscripten_webgl_make_context_current(context);
  emscripten_set_canvas_element_size("#canvas", width_px, height_px);

  GLuint vertex =
      compile(GL_VERTEX_SHADER, vertex_shader_source.c_str(), "vertex");
  GLuint fragment =
      compile(GL_FRAGMENT_SHADER, fragment_shader_source.c_str(), "fragment");
  if (vertex == 0 || fragment == 0)
    return false;
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  for (int a = attrib_position; a < attrib_count; a++)
    glBindAttribLocation(program, a, attrib_names[a]);
  glLinkProgram(program);
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_FALSE) {
    print_log("shader program link", program, false);
    return false;
  }

  glDisable(GL_DEPTH_TEST);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glViewport(0, 0, width_px, height_px);

  ibm_font::build_structure(g_rasterize_structure_data, width_chars,
                            height_chars);
  for (int a = attrib_position; a <= attrib_blink; a++)
    glEnableVertexAttribArray(a);
  GLuint structure_vbo = 0;
  glGenBuffers(1, &structure_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, structure_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(g_rasterize_structure_data),
               g_rasterize_structure_data, GL_STATIC_DRAW);
  glVertexAttribPointer(attrib_position, 2, GL_UNSIGNED_SHORT, GL_FALSE,
                        sizeof(rasterize_structure_t), (const void*)0);
  glVertexAttribPointer(attrib_font_pixel, 2, GL_UNSIGNED_BYTE, GL_FALSE,
                        sizeof(rasterize_structure_t), (const void*)4);

  glGenBuffers(1, &s_contents_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, s_contents_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(output_buf), nullptr, GL_DYNAMIC_DRAW);
  for (int a = attrib_char; a <= attrib_blink; a++)
    glVertexAttribPointer(a, 1, GL_UNSIGNED_BYTE, GL_FALSE,
                          sizeof(rasterize_contents_t),
                          (const void*)(uintptr_t)(a - attrib_char));

  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "u_palette_texture"), 0);
  glUniform1i(glGetUniformLocation(program, "u_font_texture"), 1);
  glUniform1i(glGetUniformLocation(program, "u_cfg_ice_color"), 0);
  glUniform2f(glGetUniformLocation(program, "u_cell_size"),
              (float)ibm_font::char_cell_width_px,
              (float)ibm_font::char_cell_height_px);
  glUniform1i(glGetUniformLocation(program, "u_blink_control"), 1);
  // Left 0, right 640, bottom 350, top 0, near 0, far 256, column-major.
  const float projection[16] = {2.0f / width_px,
                                0,
                                0,
                                0,
                                0,
                                -2.0f / height_px,
                                0,
                                0,
                                0,
                                0,
                                -2.0f / 256.0f,
                                0,
                                -1,
                                1,
                                -1,
                                1};
  glUniformMatrix4fv(glGetUniformLocation(program, "u_projection_matrix"), 1,
                     GL_FALSE, projection);

  GLuint palette_texture = 0;
  glGenTextures(1, &palette_texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, palette_texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ibm_font::palette_size, 1, 0, GL_RGB,
               GL_UNSIGNED_BYTE, ibm_font::palette_rgb);

  static uint8_t atlas[ibm_font::atlas_bytes];
  ibm_font::build_font_atlas(atlas);
  GLuint font_texture = 0;
  glGenTextures(1, &font_texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, font_texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ibm_font::atlas_side,
               ibm_font::atlas_side, 0, GL_RGB, GL_UNSIGNED_BYTE, atlas);
  return true;
}

// Draws the screen when it differs from what the canvas shows; the browser
// puts it on the page once the program yields.
void redraw() {
  if (s_drawn_valid && memcmp(s_drawn, sim::dummy_screen, sizeof s_drawn) == 0)
    return;
  memcpy(s_drawn, sim::dummy_screen, sizeof s_drawn);
  s_drawn_valid = true;
  if (web_page::canvas_2d_active()) {
    web_page::draw_canvas_2d(sim::dummy_screen);
    page_drew(sim::now_ms);
    return;
  }
  ibm_font::convert_cells(sim::dummy_screen, sim::screen_cells, output_buf);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, s_contents_vbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(output_buf), output_buf);
  glDrawArrays(GL_TRIANGLES, 0, vertex_count);
  page_drew(sim::now_ms);
}

// A key the reader knows is kept from the page (no scrolling on Space or
// Page Down); every other key keeps its meaning for the browser. Keys reach
// the reader while its canvas has the focus, so that Tab moves on to the
// page's buttons and Enter there presses them.
EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
  if (e->metaKey)
    return EM_FALSE;
  key_code_t key = keyboard::encode_dom_key(
      {e->altKey != 0, e->ctrlKey != 0, e->shiftKey != 0}, e->key, e->code);
  if (key == 0)
    return EM_FALSE;
  sim::last_key.store(key);
  return EM_TRUE;
}

} // namespace aux_tessel_web

using namespace aux_tessel_web;

// Emulated time, for the page's scripts: a screen has come to rest when it
// has not changed for a while of it, however slowly the page runs.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t tessel_web_now_ms() {
  return sim::now_ms;
}

void sim::step_poll() {}

void sim::step_idle() { s_pit->period(); }

void sim::step_animate(uint32_t) {}

void sim::step_frame() {
  sim::drawn_to_buf_seq++;
  redraw();
}

int main() {
  web_page::announce_issue_name("/tessel.tya");
  if (!try_setup_renderer() && !web_page::try_setup_canvas_2d()) {
    page_cannot_draw();
    return 0;
  }
  emscripten_set_keydown_callback("#canvas", nullptr, EM_TRUE, on_key_down);
  sim::pit_loop pit(s_clock);
  s_pit = &pit;
  sim::fill_start_screen();
  tessel_main();
  // The program's last picture (the closing logo) stays on the page.
  redraw();
  s_pit = nullptr;
  fprintf(stderr, "TESSEL: the reader has ended\n");
  page_ended();
  return 0;
}
