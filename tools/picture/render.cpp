#include "picture/render.h"

#include <cstring>
#include <memory>
#include <png.h>
#include <unordered_map>

#include "ibm_font.h"

namespace tool_picture {

namespace {

// Two greys outside the palette, in squares of 4 pixels, so transparent
// cells never look like drawn ones.
const uint8_t c_checker[2] = {0x80, 0xC0};
const int c_checker_side = 4;

} // namespace

namespace {

// The 640 x 350 picture fills a 4:3 screen: 350 rows become 480.
const int c_dos_rows_from = 35, c_dos_rows_to = 48;

// Each pixel of src (width x height, channels bytes each) scale pixels
// wide; each row of the result the source row under its centre.
std::vector<uint8_t> scaled(const std::vector<uint8_t>& src, int width,
                            int height, size_t channels, int scale,
                            int out_height) {
  const size_t row_bytes = size_t(width) * scale * channels;
  std::vector<uint8_t> out(row_bytes * out_height);
  int made = -1; // the source row last widened, at to_row
  const uint8_t* to_row = nullptr;
  for (int y = 0; y < out_height; ++y) {
    int from_y = int((int64_t(2 * y + 1) * height) / (int64_t(2) * out_height));
    uint8_t* to = &out[size_t(y) * row_bytes];
    if (from_y == made) {
      memcpy(to, to_row, row_bytes);
      continue;
    }
    const uint8_t* from = &src[size_t(from_y) * width * channels];
    for (int x = 0; x < width * scale; ++x)
      memcpy(to + channels * x, from + channels * (x / scale), channels);
    made = from_y;
    to_row = to;
  }
  return out;
}

} // namespace

pixel_aspect parse_aspect(const std::string& value) {
  if (value == "square")
    return pixel_aspect::square;
  if (value == "dos")
    return pixel_aspect::dos;
  throw tool_cli::usage_error{"--aspect takes square or dos, not '" + value +
                              "'"};
}

int preview_height(int picture_rows, int scale, pixel_aspect aspect) {
  int64_t rows = int64_t(picture_rows) * scale;
  if (aspect == pixel_aspect::dos)
    rows = (rows * c_dos_rows_to + c_dos_rows_from / 2) / c_dos_rows_from;
  return int(rows);
}

rgb_image render_picture(const picture& p, int scale, bool alpha,
                         pixel_aspect aspect) {
  const int cw = ibm_font::char_cell_width_px,
            ch = ibm_font::char_cell_height_px;
  if (scale < 1)
    throw tool_error("the scale must be at least 1");
  const int out_height = preview_height(p.m_height * ch, scale, aspect);
  size_t pixels = size_t(p.m_width) * cw * scale * size_t(out_height);
  if (pixels > c_render_pixels_max)
    throw tool_error("the preview would have " + std::to_string(pixels) +
                     " pixels, more than " +
                     std::to_string(c_render_pixels_max));
  std::vector<termel_t> cells(p.area());
  for (size_t i = 0; i < p.area(); ++i)
    cells[i] = p.m_cells[i] == c_clear ? 0 : termel_t(p.m_cells[i]);
  rgb_image base;
  base.m_width = p.m_width * cw;
  base.m_height = p.m_height * ch;
  base.m_rgb.resize(size_t(base.m_width) * base.m_height * 3);
  ibm_font::rasterize_cells(cells.data(), p.m_width, p.m_height,
                            base.m_rgb.data());
  if (alpha)
    base.m_alpha.assign(size_t(base.m_width) * base.m_height, 0xFF);
  for (int y = 0; y < p.m_height; ++y)
    for (int x = 0; x < p.m_width; ++x) {
      if (p.at(x, y) != c_clear)
        continue;
      for (int py = y * ch; py < (y + 1) * ch; ++py)
        for (int px = x * cw; px < (x + 1) * cw; ++px) {
          size_t i = size_t(py) * base.m_width + px;
          if (alpha)
            base.m_alpha[i] = 0; // over black, which the NUL cell drew
          else
            memset(&base.m_rgb[i * 3],
                   c_checker[(px / c_checker_side + py / c_checker_side) & 1],
                   3);
        }
    }
  if (scale == 1 && out_height == base.m_height)
    return base;
  rgb_image out;
  out.m_width = base.m_width * scale;
  out.m_height = out_height;
  out.m_rgb =
      scaled(base.m_rgb, base.m_width, base.m_height, 3, scale, out_height);
  if (alpha)
    out.m_alpha =
        scaled(base.m_alpha, base.m_width, base.m_height, 1, scale, out_height);
  return out;
}

namespace {

// A preview has at most 18 colours, so it is written with a palette: a
// third of the bytes for zlib to squeeze, and a smaller file. Returns false
// for an image with more than 256 colours.
bool index_colors(const std::vector<uint8_t>& pixels, size_t channels,
                  std::vector<uint8_t>* indices,
                  std::vector<uint8_t>* colormap) {
  size_t count = pixels.size() / channels;
  indices->resize(count);
  // The colours seen so far by value, so that a picture of many colours
  // costs one lookup a pixel rather than a walk along the map.
  std::unordered_map<uint32_t, uint8_t> seen;
  const uint8_t* last = nullptr;
  uint8_t last_index = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* px = &pixels[channels * i];
    if (!last || memcmp(px, last, channels) != 0) {
      uint32_t key = 0;
      memcpy(&key, px, channels);
      auto it = seen.find(key);
      if (it == seen.end()) {
        const size_t n = colormap->size() / channels;
        if (n == 256)
          return false;
        colormap->insert(colormap->end(), px, px + channels);
        it = seen.emplace(key, uint8_t(n)).first;
      }
      last = px;
      last_index = it->second;
    }
    (*indices)[i] = last_index;
  }
  return true;
}

} // namespace

std::vector<uint8_t> encode_png(const rgb_image& image, bool fast) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (fast)
    png.flags |= PNG_IMAGE_FLAG_FAST;
  png.width = png_uint_32(image.m_width);
  png.height = png_uint_32(image.m_height);
  const bool alpha = !image.m_alpha.empty();
  const size_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> rgba;
  if (alpha) {
    rgba.resize(image.m_alpha.size() * 4);
    for (size_t i = 0; i < image.m_alpha.size(); ++i) {
      memcpy(&rgba[4 * i], &image.m_rgb[3 * i], 3);
      rgba[4 * i + 3] = image.m_alpha[i];
    }
  }
  const std::vector<uint8_t>& all = alpha ? rgba : image.m_rgb;
  std::vector<uint8_t> indices, colormap;
  const void* pixels = all.data();
  const void* map = nullptr;
  if (index_colors(all, channels, &indices, &colormap)) {
    png.format = alpha ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = png_uint_32(colormap.size() / channels);
    pixels = indices.data();
    map = colormap.data();
  } else {
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  }
  // Written once into room for the largest PNG of the image (asking for
  // the size first would compress it twice), left uninitialised: zeroing
  // megabytes that are written over at once would cost as much again.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::unique_ptr<uint8_t[]> room(new uint8_t[size]);
  if (!png_image_write_to_memory(&png, room.get(), &size, 0, pixels, 0, map))
    throw tool_error(std::string("cannot encode the PNG: ") + png.message);
  return std::vector<uint8_t>(room.get(), room.get() + size);
}

rgb_image decode_png(const std::vector<uint8_t>& bytes) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw tool_error(std::string("cannot read the PNG: ") + png.message);
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    throw tool_error(std::string("cannot read the PNG: ") + png.message);
  }
  rgb_image out;
  out.m_width = int(png.width);
  out.m_height = int(png.height);
  size_t count = rgba.size() / 4;
  out.m_rgb.resize(count * 3);
  if (alpha)
    out.m_alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    memcpy(&out.m_rgb[3 * i], &rgba[4 * i], 3);
    if (alpha)
      out.m_alpha[i] = rgba[4 * i + 3];
  }
  return out;
}

} // namespace tool_picture
