// The text-mode renderer of the window host and the web host: the 80x25
// cells drawn as the 640x350 picture of a PC colour text display, scaled
// into a rectangle of the drawable. The same code runs on OpenGL 2.0 with
// GLSL 1.10 and on OpenGL ES 2.0 / WebGL 1 with GLSL ES 1.00; which one is
// chosen when compiling (Emscripten builds the second).
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES2/gl2.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#endif

#include "ibm_font.h"
#include "tessel.h"

// A rectangle of the drawable in pixels, its origin at the bottom-left
// corner as GL counts.
struct gl_viewport {
  int x, y, width, height;
};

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

// The renderer's GL objects, made once on the context current on the
// calling thread and used only there. A redraw uploads the cells as an
// 80x25 texture, draws the 640x350 picture from it into a framebuffer
// object and scales that over the destination with one quad: on a
// software rasteriser the glyph work is done for 640x350 pixels rather
// than for every pixel of the window.
class gl_text_renderer {
public:
  static const int c_width_px =
      sim::screen_width * ibm_font::char_cell_width_px;
  static const int c_height_px =
      sim::screen_height * ibm_font::char_cell_height_px;

  // Shaders, program, buffers and textures; false after printing what
  // failed. With picture_on_cpu the picture is drawn by the CPU
  // rasteriser and uploaded whole instead: on a software renderer its
  // plain loop costs a fraction of a shader run per pixel.
  bool try_setup(bool picture_on_cpu);
  // The storage the cells are uploaded into each redraw. Apart from
  // try_setup so that the window host makes it once its threads run.
  void allocate_contents();
  // Clears the drawable and draws the 80x25 cells as the 640x350 picture
  // stretched over dest. The drawable is the framebuffer bound when called
  // (the window's, unless the caller bound another), and stays bound. The
  // caller swaps or presents the buffers.
  void draw(const termel_t* cells, const gl_viewport& dest);
  // Whether draw clears the drawable black, for the borders around a
  // picture kept at 4:3, rather than magenta, which shows only where
  // nothing was meant to be left undrawn.
  void set_black_border(bool black) { m_black_border = black; }

private:
  GLuint m_picture_program = 0;
  GLuint m_scale_program = 0;
  GLuint m_corner_vbo = 0;
  GLuint m_palette_texture = 0;
  GLuint m_font_texture = 0;
  GLuint m_cells_texture = 0;
  GLuint m_picture_texture = 0;
  GLuint m_picture_fbo = 0;
  bool m_picture_on_cpu = false;
  bool m_black_border = false;
};
