// The text-mode renderer on OpenGL 2.0 or OpenGL ES 2.0.
#include "gl_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using ibm_font::rasterize_contents_t;
using ibm_font::rasterize_structure_t;

namespace aux_gl_renderer {

using namespace ibm_font;

const int vertex_count = sim::screen_cells * vertices_per_cell;

// GLSL 1.10 on the desktop; GLSL ES 1.00 with the precisions WebGL asks
// for on the web.
#ifdef __EMSCRIPTEN__
const std::string vertex_shader_source =
    std::string("#version 100\nprecision highp float;") + vertex_shader_body;
const std::string fragment_shader_source =
    std::string("#version 100\nprecision mediump float;") +
    fragment_shader_body;
// The canvas has no alpha channel.
const float c_clear_alpha = 1.0f;
#else
const std::string vertex_shader_source =
    std::string("#version 110") + vertex_shader_body;
const std::string fragment_shader_source =
    std::string("#version 110") + fragment_shader_body;
const float c_clear_alpha = 0.0f;
#endif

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

void set_texture_parameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The program's link or validate status; false after printing the log.
bool try_check_program(GLuint program, GLenum status_kind, const char* what) {
  GLint status = GL_FALSE;
  glGetProgramiv(program, status_kind, &status);
  if (status != GL_FALSE)
    return true;
  print_failure(what, program, glGetProgramiv, glGetProgramInfoLog);
  return false;
}

} // namespace aux_gl_renderer

using namespace aux_gl_renderer;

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

bool gl_text_renderer::try_setup() {
  m_vertex_shader =
      compile_shader(GL_VERTEX_SHADER, vertex_shader_source.c_str());
  m_fragment_shader =
      compile_shader(GL_FRAGMENT_SHADER, fragment_shader_source.c_str());
  if (m_vertex_shader == 0 || m_fragment_shader == 0)
    return false;

  m_program = glCreateProgram();
  glAttachShader(m_program, m_vertex_shader);
  glAttachShader(m_program, m_fragment_shader);
  for (int a = attrib_position; a < attrib_count; a++)
    glBindAttribLocation(m_program, a, attrib_names[a]);
  glLinkProgram(m_program);
  if (!try_check_program(m_program, GL_LINK_STATUS, "shader program link"))
    return false;

  glDisable(GL_DEPTH_TEST);
  glClearColor(1.0f, 0.0f, 1.0f, c_clear_alpha);

  build_structure(g_rasterize_structure_data, sim::screen_width,
                  sim::screen_height);
  for (int a = attrib_position; a <= attrib_blink; a++)
    glEnableVertexAttribArray(a);

  glGenBuffers(1, &m_structure_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m_structure_vbo);
  glVertexAttribPointer(attrib_position, 2, GL_UNSIGNED_SHORT, GL_FALSE,
                        sizeof(rasterize_structure_t), (const void*)0);
  glVertexAttribPointer(attrib_font_pixel, 2, GL_UNSIGNED_BYTE, GL_FALSE,
                        sizeof(rasterize_structure_t), (const void*)4);
  glBufferData(GL_ARRAY_BUFFER, sizeof(g_rasterize_structure_data),
               g_rasterize_structure_data, GL_STATIC_DRAW);

  glGenBuffers(1, &m_contents_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m_contents_vbo);
  for (int a = attrib_char; a <= attrib_blink; a++)
    glVertexAttribPointer(a, 1, GL_UNSIGNED_BYTE, GL_FALSE,
                          sizeof(rasterize_contents_t),
                          (const void*)(uintptr_t)(a - attrib_char));

  glUseProgram(m_program);
  glUniform1i(glGetUniformLocation(m_program, "u_palette_texture"), 0);
  glUniform1i(glGetUniformLocation(m_program, "u_font_texture"), 1);
  glUniform1i(glGetUniformLocation(m_program, "u_cfg_ice_color"), 0);
  glUniform2f(glGetUniformLocation(m_program, "u_cell_size"),
              (float)char_cell_width_px, (float)char_cell_height_px);
  glUniform1i(glGetUniformLocation(m_program, "u_blink_control"), 1);
  float projection[16];
  mat4x4_ortho(projection, 0.0f, (float)c_width_px, (float)c_height_px, 0.0f,
               0.0f, 256.0f);
  glUniformMatrix4fv(glGetUniformLocation(m_program, "u_projection_matrix"), 1,
                     GL_FALSE, projection);

  glValidateProgram(m_program);
  if (!try_check_program(m_program, GL_VALIDATE_STATUS,
                         "shader program validate"))
    return false;

  glGenTextures(1, &m_palette_texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_palette_texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, palette_size, 1, 0, GL_RGB,
               GL_UNSIGNED_BYTE, palette_rgb);

  static uint8_t atlas[atlas_bytes];
  build_font_atlas(atlas);
  glGenTextures(1, &m_font_texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m_font_texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, atlas_side, atlas_side, 0, GL_RGB,
               GL_UNSIGNED_BYTE, atlas);
  return true;
}

void gl_text_renderer::allocate_contents() {
  glBindBuffer(GL_ARRAY_BUFFER, m_contents_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(output_buf), nullptr, GL_DYNAMIC_DRAW);
}

void gl_text_renderer::draw(const termel_t* cells, const gl_viewport& dest) {
  convert_cells(cells, sim::screen_cells, output_buf);
  glViewport(dest.x, dest.y, dest.width, dest.height);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, m_contents_vbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(output_buf), output_buf);
  glDrawArrays(GL_TRIANGLES, 0, vertex_count);
}
