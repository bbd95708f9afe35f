// PCBoard art: text in code page 437 whose colours are "@X" codes, two hex
// digits that are the attribute byte (background, then foreground), with
// "@CLS@" to clear the screen and "@POS:N@" to move to column N.
#include <algorithm>
#include <cstring>
#include <string>

#include "picture/canvas.h"
#include "picture/import.h"

namespace tool_picture {

namespace {

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool starts_with(const uint8_t* p, size_t n, const char* word) {
  size_t len = strlen(word);
  return n >= len && memcmp(p, word, len) == 0;
}

// The length of the column code "@POS:N@" at p, 0 if there is none.
size_t position_code(const uint8_t* p, size_t n, long* column) {
  if (!starts_with(p, n, "@POS:"))
    return 0;
  long v = 0;
  size_t i = 5;
  for (; i < n && i < 9 && p[i] >= '0' && p[i] <= '9'; ++i)
    v = v * 10 + (p[i] - '0');
  if (i == 5 || i >= n || p[i] != '@')
    return 0;
  *column = v;
  return i + 1;
}

} // namespace

bool has_pcboard_colour_code(const uint8_t* data, size_t size) {
  for (const uint8_t* p = data; size >= 4;) {
    const void* at = memchr(p, '@', size - 3);
    if (!at)
      return false;
    size -= size_t(static_cast<const uint8_t*>(at) - p);
    p = static_cast<const uint8_t*>(at);
    if (p[1] == 'X' && hex_digit(p[2]) >= 0 && hex_digit(p[3]) >= 0)
      return true;
    ++p, --size;
  }
  return false;
}

picture import_pcboard(const uint8_t* data, size_t size,
                       const import_options& options) {
  sauce_split s;
  size_t end = content_end(data, size, &s);
  canvas cv(width_for(options, s.m_sauce));
  uint8_t attr = 0x07;
  size_t escapes = 0;
  for (size_t i = 0; i < end;) {
    cv.settle_wrap();
    const uint8_t* p = data + i;
    size_t left = end - i;
    long column = 0;
    size_t code = 0;
    if (left >= 4 && p[0] == '@' && p[1] == 'X' && hex_digit(p[2]) >= 0 &&
        hex_digit(p[3]) >= 0) {
      attr = uint8_t(hex_digit(p[2]) << 4 | hex_digit(p[3]));
      code = 4;
    } else if (starts_with(p, left, "@CLS@")) {
      cv.clear();
      code = 5;
    } else if ((code = position_code(p, left, &column)) > 0) {
      cv.move_to(column - 1, cv.y());
    } else if (p[0] == 0x1B) {
      // PCBoard colours are its codes; an ANSI sequence here is skipped.
      ++escapes;
      code = 1;
      if (left >= 2 && p[1] == '[') {
        code = 2;
        while (code < left && code < 64 &&
               !(p[code] >= 0x40 && p[code] <= 0x7E))
          ++code;
        code = std::min(code + 1, left);
      }
    } else {
      if (p[0] == '\r')
        cv.carriage_return();
      else if (p[0] == '\n')
        cv.line_feed();
      else if (p[0] == '\t')
        cv.tab();
      else
        cv.put(p[0], attr);
      code = 1;
    }
    i += code;
  }
  picture pic = cv.finish();
  pic.m_format = "PCBoard";
  pic.m_sauce = s.m_sauce;
  pic.m_ice_colors = s.m_sauce.ice_colors();
  if (escapes > 0)
    pic.m_warnings.push_back(
        "ignored " + count_of(escapes, "escape sequence", "escape sequences") +
        " (PCBoard's colours are @X codes)");
  return pic;
}

} // namespace tool_picture
