/*
 * Draws a picture as RGB pixels and converts such pixels to and from PNG in memory. render_picture
 * rasterizes the cells at their natural size, paints the checkerboard over the transparent ones
 * and enlarges the finished image. encode_png then writes it, with a palette when the colours are
 * few enough. The functions share no state, and bad sizes or libpng failures come out as
 * tool_error.
 */
#include "render.h"

#include <cstring>
#include <png.h>

#include "ibm_font.h"

namespace tbm_tool {

namespace {

// Two greys outside the palette, in squares of 4 pixels, so transparent
// cells never look like drawn ones.
const uint8_t c_checker[2] = {0x80, 0xC0};
const int c_checker_side = 4;

} // namespace

rgb_image render_picture(const picture& p, int scale) {
  const int cw = ibm_font::char_cell_width_px,
            ch = ibm_font::char_cell_height_px;
  if (scale < 1)
    throw tool_error("the scale must be at least 1");
  // The size is checked before the pixel buffers are allocated. 160 x 25 cells at scale 2 make
  // 4000 * 112 * 4 = 1,792,000 pixels.
  size_t pixels = p.area() * size_t(cw * ch) * size_t(scale) * size_t(scale);
  if (pixels > c_render_pixels_max)
    throw tool_error("the preview would have " + std::to_string(pixels) +
                     " pixels, more than " +
                     std::to_string(c_render_pixels_max));
  std::vector<termel_t> cells(p.area());
  // Transparent cells go in as 0, and the checkerboard below covers whatever that draws.
  for (size_t i = 0; i < p.area(); ++i)
    cells[i] = p.m_cells[i] == c_clear ? 0 : termel_t(p.m_cells[i]);
  rgb_image base;
  base.m_width = p.m_width * cw;
  base.m_height = p.m_height * ch;
  base.m_rgb.resize(size_t(base.m_width) * base.m_height * 3);
  ibm_font::rasterize_cells(cells.data(), p.m_width, p.m_height,
                            base.m_rgb.data());
  for (int y = 0; y < p.m_height; ++y)
    for (int x = 0; x < p.m_width; ++x) {
      if (p.at(x, y) != c_clear)
        continue;
      // The squares are counted from the picture's corner, not the cell's, so the pattern runs on
      // across cells although 14 rows is no multiple of 4. Pixel (9, 4) gives 2 + 1 = 3, an odd
      // sum, so it gets 0xC0.
      for (int py = y * ch; py < (y + 1) * ch; ++py)
        for (int px = x * cw; px < (x + 1) * cw; ++px)
          memset(&base.m_rgb[(size_t(py) * base.m_width + px) * 3],
                 c_checker[(px / c_checker_side + py / c_checker_side) & 1], 3);
    }
  if (scale == 1)
    return base;

  rgb_image out;
  out.m_width = base.m_width * scale;
  out.m_height = base.m_height * scale;
  out.m_rgb.resize(size_t(out.m_width) * out.m_height * 3);
  const size_t row_bytes = size_t(out.m_width) * 3;
  // Builds the first output row of each group by repeating pixels sideways, then copies that row
  // scale - 1 times below itself. The checkerboard is already in the image, so its squares grow
  // along with the glyphs.
  for (int y = 0; y < base.m_height; ++y) {
    const uint8_t* src = &base.m_rgb[size_t(y) * base.m_width * 3];
    uint8_t* dst = &out.m_rgb[size_t(y) * scale * row_bytes];
    for (int x = 0; x < out.m_width; ++x)
      memcpy(dst + 3 * x, src + 3 * (x / scale), 3);
    for (int k = 1; k < scale; ++k)
      memcpy(dst + k * row_bytes, dst, row_bytes);
  }
  return out;
}

namespace {

// A preview has at most 18 colours, so it is written with a palette: a
// third of the bytes for zlib to squeeze, and a smaller file. Returns false
// for an image with more than 256 colours.
bool index_colors(const rgb_image& image, std::vector<uint8_t>* indices,
                  std::vector<uint8_t>* colormap) {
  size_t pixels = size_t(image.m_width) * image.m_height;
  indices->resize(pixels);
  // A packed colour is at most 0xFFFFFF, so this start value makes the first pixel go through the
  // search.
  uint32_t last = UINT32_MAX;
  uint8_t last_index = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* px = &image.m_rgb[3 * i];
    uint32_t rgb = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    // A stretch of equal pixels costs a single search of the colour map, since the previous answer
    // is reused.
    if (rgb != last) {
      size_t n = colormap->size() / 3, k = 0;
      while (k < n && !(colormap->at(3 * k) == px[0] &&
                        colormap->at(3 * k + 1) == px[1] &&
                        colormap->at(3 * k + 2) == px[2]))
        ++k;
      if (k == n) {
        // An index has to fit in a byte, so the 257th colour gives up. Both vectors are then left
        // partly filled, and the caller must not use them.
        if (n == 256)
          return false;
        colormap->insert(colormap->end(), px, px + 3);
      }
      last = rgb;
      last_index = uint8_t(k);
    }
    (*indices)[i] = last_index;
  }
  return true;
}

} // namespace

std::vector<uint8_t> encode_png(const rgb_image& image) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.m_width);
  png.height = png_uint_32(image.m_height);
  std::vector<uint8_t> indices, colormap;
  // These point at the RGB data until indexing succeeds. The vectors they may point into
  // afterwards have to stay alive and unchanged through both writes.
  const void* pixels = image.m_rgb.data();
  const void* map = nullptr;
  if (index_colors(image, &indices, &colormap)) {
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = png_uint_32(colormap.size() / 3);
    pixels = indices.data();
    map = colormap.data();
  } else {
    png.format = PNG_FORMAT_RGB;
  }
  // With a null buffer the first call reports the size needed, and the second call fills a buffer
  // of that size. A row stride of 0 means tightly packed rows.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, map))
    throw tool_error(std::string("cannot encode the PNG: ") + png.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, map))
    throw tool_error(std::string("cannot encode the PNG: ") + png.message);
  // The second call sets size to the bytes it wrote, so the buffer is cut to fit.
  out.resize(size);
  return out;
}

rgb_image decode_png(const std::vector<uint8_t>& bytes) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw tool_error(std::string("cannot read the PNG: ") + png.message);
  // Reading the header filled in the file's own format. Setting RGB here asks libpng to convert,
  // and it must come before PNG_IMAGE_SIZE, which computes from this field.
  png.format = PNG_FORMAT_RGB;
  rgb_image out;
  out.m_width = int(png.width);
  out.m_height = int(png.height);
  out.m_rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.m_rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    throw tool_error(std::string("cannot read the PNG: ") + png.message);
  }
  return out;
}

} // namespace tbm_tool
