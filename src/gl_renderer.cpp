// The text-mode renderer on OpenGL 2.0 or OpenGL ES 2.0.
#include "gl_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the cells are uploaded as they lie in memory: character byte first"
#endif

namespace aux_gl_renderer {

using namespace ibm_font;

// Texture units, fixed for the whole run.
enum texture_unit { unit_palette, unit_font, unit_cells, unit_picture };

// The attribute both programs read: a corner of the unit square.
const GLuint c_corner_attrib = 0;

// The picture pass: every pixel of the 640x350 picture finds its cell in
// the 80x25 cell texture (character and attribute bytes as luminance and
// alpha), its glyph texel in the font atlas and its two colours in the
// palette. Blinking cells are drawn steadily; the background takes bits
// 12..14 only.
const char* const c_picture_vertex_body = R"(
uniform mat4 u_projection_matrix;
attribute vec2 i_corner;
varying vec2 v_picture_pixel;

void main() {
  v_picture_pixel = i_corner * vec2(640.0, 350.0);
  gl_Position = u_projection_matrix * vec4(v_picture_pixel, 0.0, 1.0);
}
)";
const char* const c_picture_fragment_body = R"(
uniform sampler2D u_palette_texture;
uniform sampler2D u_font_texture;
uniform sampler2D u_cells_texture;
varying vec2 v_picture_pixel;

void main() {
  vec2 cell = floor(v_picture_pixel / vec2(8.0, 14.0));
  vec2 inside = v_picture_pixel - cell * vec2(8.0, 14.0);
  vec4 t = texture2D(u_cells_texture, (cell + 0.5) / vec2(80.0, 25.0));
  float ch = floor(t.r * 255.0 + 0.5);
  float attr = floor(t.a * 255.0 + 0.5);
  float fg = mod(attr, 16.0);
  float bg = mod(floor(attr / 16.0), 8.0);
  vec2 slot = vec2(mod(ch, 16.0), floor(ch / 16.0)) * 16.0;
  float font = texture2D(u_font_texture, (slot + inside) / 256.0).r;
  vec4 fg_color = texture2D(u_palette_texture, vec2((fg + 0.5) / 16.0, 0.5));
  vec4 bg_color = texture2D(u_palette_texture, vec2((bg + 0.5) / 16.0, 0.5));
  gl_FragColor = mix(bg_color, fg_color, font);
}
)";

// The scaling pass: the picture, nearest texel, over the destination.
const char* const c_scale_vertex_body = R"(
uniform float u_top_row_first;
attribute vec2 i_corner;
varying vec2 v_texel;

void main() {
  v_texel = vec2(i_corner.x, mix(i_corner.y, 1.0 - i_corner.y, u_top_row_first));
  gl_Position = vec4(i_corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* const c_scale_fragment_body = R"(
uniform sampler2D u_picture_texture;
varying vec2 v_texel;

void main() { gl_FragColor = texture2D(u_picture_texture, v_texel); }
)";

// GLSL 1.10 on the desktop; GLSL ES 1.00 on the web, with full precision
// wherever the fragment shader has it, as the picture's pixel coordinates
// need 11 bits and more.
#ifdef __EMSCRIPTEN__
const char* const c_vertex_header = "#version 100\nprecision highp float;";
const char* const c_fragment_header =
    "#version 100\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp "
    "float;\n#else\nprecision mediump float;\n#endif";
// The canvas has no alpha channel.
const float c_clear_alpha = 1.0f;
#else
const char* const c_vertex_header = "#version 110";
const char* const c_fragment_header = "#version 110";
const float c_clear_alpha = 0.0f;
#endif

const uint8_t c_unit_square[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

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

// A linked program of the two shaders, with the corner attribute at its
// fixed location; 0 after printing what failed. Both shaders are compiled
// before either result is looked at.
GLuint try_build_program(const char* vertex_body, const char* fragment_body) {
  const std::string vertex = std::string(c_vertex_header) + vertex_body;
  const std::string fragment = std::string(c_fragment_header) + fragment_body;
  GLuint vertex_shader = compile_shader(GL_VERTEX_SHADER, vertex.c_str());
  GLuint fragment_shader = compile_shader(GL_FRAGMENT_SHADER, fragment.c_str());
  if (vertex_shader == 0 || fragment_shader == 0)
    return 0;
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex_shader);
  glAttachShader(program, fragment_shader);
  glBindAttribLocation(program, c_corner_attrib, "i_corner");
  glLinkProgram(program);
  if (!try_check_program(program, GL_LINK_STATUS, "shader program link"))
    return 0;
  return program;
}

// A nearest-sampled texture on its own unit, left bound there.
GLuint make_texture(texture_unit unit, GLenum format, int width, int height,
                    const void* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  set_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, (GLint)format, width, height, 0, format,
               GL_UNSIGNED_BYTE, pixels);
  return texture;
}

bool try_validate(GLuint program) {
  glValidateProgram(program);
  return try_check_program(program, GL_VALIDATE_STATUS,
                           "shader program validate");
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

bool gl_text_renderer::try_setup(bool picture_on_cpu) {
  m_picture_on_cpu = picture_on_cpu;
  // The CPU's picture needs neither the picture program nor its textures.
  if (!m_picture_on_cpu) {
    m_picture_program =
        try_build_program(c_picture_vertex_body, c_picture_fragment_body);
    if (m_picture_program == 0)
      return false;
  }
  m_scale_program =
      try_build_program(c_scale_vertex_body, c_scale_fragment_body);
  if (m_scale_program == 0)
    return false;

  glDisable(GL_DEPTH_TEST);

  glGenBuffers(1, &m_corner_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m_corner_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof c_unit_square, c_unit_square,
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(c_corner_attrib);
  glVertexAttribPointer(c_corner_attrib, 2, GL_UNSIGNED_BYTE, GL_FALSE, 0,
                        (const void*)0);

  glUseProgram(m_scale_program);
  glUniform1i(glGetUniformLocation(m_scale_program, "u_picture_texture"),
              unit_picture);
  // The CPU's picture is uploaded top row first, the framebuffer object's
  // is drawn with the top row last.
  glUniform1f(glGetUniformLocation(m_scale_program, "u_top_row_first"),
              m_picture_on_cpu ? 1.0f : 0.0f);
  m_picture_texture =
      make_texture(unit_picture, m_picture_on_cpu ? GL_RGB : GL_RGBA,
                   c_width_px, c_height_px, nullptr);
  if (m_picture_on_cpu)
    return try_validate(m_scale_program);

  glUseProgram(m_picture_program);
  glUniform1i(glGetUniformLocation(m_picture_program, "u_palette_texture"),
              unit_palette);
  glUniform1i(glGetUniformLocation(m_picture_program, "u_font_texture"),
              unit_font);
  glUniform1i(glGetUniformLocation(m_picture_program, "u_cells_texture"),
              unit_cells);
  float projection[16];
  mat4x4_ortho(projection, 0.0f, (float)c_width_px, (float)c_height_px, 0.0f,
               0.0f, 256.0f);
  glUniformMatrix4fv(
      glGetUniformLocation(m_picture_program, "u_projection_matrix"), 1,
      GL_FALSE, projection);
  // Validation checks the samplers against the textures bound: make them
  // first.
  m_palette_texture =
      make_texture(unit_palette, GL_RGB, palette_size, 1, palette_rgb);
  static uint8_t atlas[atlas_bytes];
  build_font_atlas(atlas);
  m_font_texture =
      make_texture(unit_font, GL_RGB, atlas_side, atlas_side, atlas);
  m_cells_texture = make_texture(unit_cells, GL_LUMINANCE_ALPHA, 1, 1, nullptr);
  if (!try_validate(m_scale_program) || !try_validate(m_picture_program))
    return false;

  // The picture is drawn into a texture at its own size and then scaled;
  // without a usable framebuffer object it is drawn straight over the
  // destination, the same picture at a higher cost.
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  glGenFramebuffers(1, &m_picture_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, m_picture_fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         m_picture_texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &m_picture_fbo);
    m_picture_fbo = 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)target);
  return true;
}

void gl_text_renderer::allocate_contents() {
  if (m_picture_on_cpu)
    return; // the picture texture is its storage
  glActiveTexture(GL_TEXTURE0 + unit_cells);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, sim::screen_width,
               sim::screen_height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
               nullptr);
}

void gl_text_renderer::draw(const termel_t* cells, const gl_viewport& dest) {
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  glBindBuffer(GL_ARRAY_BUFFER, m_corner_vbo);
  glVertexAttribPointer(c_corner_attrib, 2, GL_UNSIGNED_BYTE, GL_FALSE, 0,
                        (const void*)0);
  if (m_picture_on_cpu) {
    static uint8_t picture[c_width_px * c_height_px * 3];
    rasterize_cells(cells, sim::screen_width, sim::screen_height, picture);
    glActiveTexture(GL_TEXTURE0 + unit_picture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c_width_px, c_height_px, GL_RGB,
                    GL_UNSIGNED_BYTE, picture);
    glUseProgram(m_scale_program);
  } else {
    // 4000 bytes: each cell as it lies in memory, character then
    // attribute.
    glActiveTexture(GL_TEXTURE0 + unit_cells);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sim::screen_width,
                    sim::screen_height, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                    cells);
    const bool scaled = dest.width != c_width_px || dest.height != c_height_px;
    glUseProgram(m_picture_program);
    if (scaled && m_picture_fbo != 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, m_picture_fbo);
      glViewport(0, 0, c_width_px, c_height_px);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)target);
      glUseProgram(m_scale_program);
    }
  }
  glViewport(dest.x, dest.y, dest.width, dest.height);
  const float magenta = m_black_border ? 0.0f : 1.0f;
  glClearColor(magenta, 0.0f, magenta, c_clear_alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
