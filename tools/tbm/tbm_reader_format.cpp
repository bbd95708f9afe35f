/*
 * Checks that a buffer holds a complete TBM picture without decoding it: tag and size, then
 * dimensions and format, then a plain length test or a walk over the runs of each row.
 */
#include "tbm_reader_format.h"

#include <cstring>

namespace tbm_tool {
namespace reader_tbm {

// Stand-in until the reader's module is there.
bool validate(const uint8_t* d, size_t size) {
  if (size < 14 || memcmp(d, c_tag, 4) != 0)
    return false;
  uint32_t ds = d[4] | d[5] << 8 | d[6] << 16 | uint32_t(d[7]) << 24;
  if (ds > 32767 || ds > size - 8 || ds < 6)
    return false;
  unsigned w = d[8] | d[9] << 8, h = d[10] | d[11] << 8;
  unsigned f = (d[12] | d[13] << 8) & c_format_mask;
  if (!w || !h || size_t(w) * h > c_area_max)
    return false;
  const uint8_t* data = d + 8;
  size_t n = ds;
  if (f == c_format_plain)
    return n - 6 >= 2 * size_t(w) * h;
  if (f != c_format_xbin)
    return false;
  if (n - 6 < 2 * size_t(h))
    return false;
  for (unsigned y = 0; y < h; ++y) {
    size_t off = data[6 + 2 * y] | data[7 + 2 * y] << 8;
    if (off >= n - 6)
      return false;
    size_t pos = 6 + off;
    for (unsigned x = 0; x < w;) {
      if (pos >= n)
        return false;
      uint8_t b = data[pos++];
      unsigned c = (b & 0x3F) + 1u;
      // A run must end within its row.
      if (c > w || x > w - c)
        return false;
      // Bytes the run still needs: for c = 3, top bits 00 take 6, 11 take 2 and the others take 4.
      size_t need = (b & 0xC0) == 0 ? 2 * c : (b & 0xC0) == 0xC0 ? 2 : c + 1;
      if (n - pos < need)
        return false;
      pos += need;
      x += c;
    }
  }
  return true;
}

} // namespace reader_tbm
} // namespace tbm_tool
