// The text-mode renderer into a window surface.
#include "surface_renderer.h"

#include <SDL2/SDL_pixels.h>

#include <cstring>
#include <vector>

// Cells become window pixels in three stages: draw rasterises them to RGBA, packs each pixel into
// the surface's own channel layout, then has the scaler stretch that picture over dest and paint
// the border around it. Rows outside dest's height are skipped, but columns are not clipped, so
// dest must lie within the image's width. A surface has to pass supports before it reaches draw,
// which assumes 4-byte pixels.
void scale_picture_nearest(const uint32_t* source, int source_width,
                           int source_height, uint32_t* image, int width,
                           int height, int pitch_pixels,
                           const surface_rect& dest, uint32_t border) {
  // The horizontal mapping is the same for each row, so it is computed once; at 640 to 1280, x = 3
  // gives 7 * 640 / 2560 = 1.
  std::vector<int> column(dest.width > 0 ? (size_t)dest.width : 0);
  for (int x = 0; x < dest.width; x++)
    column[x] = nearest_source(x, dest.width, source_width);
  int last_row = -1;
  for (int y = 0; y < height; y++) {
    uint32_t* out = image + (size_t)y * pitch_pixels;
    const int inside = y - dest.y;
    if (inside < 0 || inside >= dest.height) {
      for (int x = 0; x < width; x++)
        out[x] = border;
      last_row = -1;
      continue;
    }
    for (int x = 0; x < dest.x; x++)
      out[x] = border;
    for (int x = dest.x + dest.width; x < width; x++)
      out[x] = border;
    // Rows of the same source row are copies of the first of them.
    const int row = nearest_source(inside, dest.height, source_height);
    // At 350 to 960 rows, inside 0, 1 and 2 all map to source row 0, so the last two are copied. A
    // match implies that the row above was drawn, since last_row starts at -1.
    if (row == last_row) {
      memcpy(out + dest.x, out - pitch_pixels + dest.x,
             (size_t)dest.width * sizeof *out);
      continue;
    }
    const uint32_t* in = source + (size_t)row * source_width;
    for (int x = 0; x < dest.width; x++)
      out[dest.x + x] = in[column[x]];
    last_row = row;
  }
}

bool surface_text_renderer::supports(const SDL_Surface* surface) {
  // The pitch must be whole pixels because draw passes it on divided by 4.
  return surface && surface->format->BytesPerPixel == 4 &&
         surface->pitch % 4 == 0;
}

void surface_text_renderer::draw(const termel_t* cells, SDL_Surface* surface,
                                 const surface_rect& dest) {
  ibm_font::rasterize_cells(cells, sim::screen_width, sim::screen_height,
                            m_rgba, ibm_font::pixel_format_t::rgba);
  // SDL_MapRGB's sum for 32-bit pixels, inline for the 224000 of them.
  const SDL_PixelFormat* f = surface->format;
  for (int i = 0; i < c_width_px * c_height_px; i++) {
    const uint8_t* p = m_rgba + 4 * i;
    // Amask sets every alpha bit, making the pixel opaque; it is 0 in formats without alpha.
    m_picture[i] = ((uint32_t)(p[0] >> f->Rloss) << f->Rshift) |
                   ((uint32_t)(p[1] >> f->Gloss) << f->Gshift) |
                   ((uint32_t)(p[2] >> f->Bloss) << f->Bshift) | f->Amask;
  }
  // SDL allows access to such a surface's pixels only between lock and unlock, so the pointer is
  // read after locking.
  if (SDL_MUSTLOCK(surface))
    SDL_LockSurface(surface);
  scale_picture_nearest(m_picture, c_width_px, c_height_px,
                        (uint32_t*)surface->pixels, surface->w, surface->h,
                        surface->pitch / 4, dest, SDL_MapRGB(f, 0, 0, 0));
  if (SDL_MUSTLOCK(surface))
    SDL_UnlockSurface(surface);
}
