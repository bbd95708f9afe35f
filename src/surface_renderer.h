// The window host's renderer without OpenGL, for software GL renderers:
// the 80x25 cells rasterised by the CPU as the 640x350 picture and scaled
// by nearest pixels into a window surface that SDL puts on screen (on X11
// through shared memory). On llvmpipe this costs a small fraction of
// shading the window's pixels through GL, and shows the same pixels.
#pragma once

#include <SDL2/SDL_surface.h>

#include <cstdint>

#include "gl_renderer.h"
#include "tessel.h"

// A rectangle of an image, its origin at the top-left corner.
struct surface_rect {
  int x, y, width, height;
};

// Which source pixel each destination pixel of a scaled row or column
// shows: the one under its centre, as GL's nearest sampling picks it. A
// centre exactly on the edge between two source pixels (which only sizes
// that are neither the default window nor a whole multiple of 640x480
// have) takes the later one; GL may take either.
inline int nearest_source(int destination, int destination_size,
                          int source_size) {
  return (int)(((2 * (int64_t)destination + 1) * source_size) /
               (2 * (int64_t)destination_size));
}

// Whether that centre lies exactly on such an edge.
inline bool nearest_source_is_tie(int destination, int destination_size,
                                  int source_size) {
  return ((2 * (int64_t)destination + 1) * source_size) %
             (2 * (int64_t)destination_size) ==
         0;
}

// Scales a picture of 32-bit pixels (source_width x source_height, top row
// first) by nearest pixels over dest of an image of 32-bit pixels
// (pitch_pixels apart from one row to the next), filling the rest of the
// image with border.
void scale_picture_nearest(const uint32_t* source, int source_width,
                           int source_height, uint32_t* image, int width,
                           int height, int pitch_pixels,
                           const surface_rect& dest, uint32_t border);

// The GL renderer's picture, pixel for pixel.
class surface_text_renderer {
public:
  static const int c_width_px = gl_text_renderer::c_width_px;
  static const int c_height_px = gl_text_renderer::c_height_px;

  // Whether the surface's pixels are a kind this renderer writes (32 bits
  // each, as X11's and most others' are).
  static bool supports(const SDL_Surface* surface);
  // Draws the cells as the picture scaled over dest of the surface, black
  // around it. The caller updates the window.
  void draw(const termel_t* cells, SDL_Surface* surface,
            const surface_rect& dest);

private:
  uint8_t m_rgba[c_width_px * c_height_px * 4];
  uint32_t m_picture[c_width_px * c_height_px];
};
