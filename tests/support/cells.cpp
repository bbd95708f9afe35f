/*
 * Turns bitmaps into text and text into bitmaps: a cell keeps its character in the low byte and
 * its attribute above it, and cells lie row by row at x + y * width.
 */
#include "support/cells.h"
#include "support/cell_dump.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

std::string tessel_test::chars(const bitmap& b) {
  return chars(b, rect(0, 0, b.width(), b.height()));
}

std::string tessel_test::chars(const bitmap& b, const rect& r) {
  return dump_cells(r.x1, r.y1, r.x2, r.y2, [&](int x, int y) {
    unsigned char c = (unsigned char)(b.data()[x + y * b.width()] & 0xFF);
    return std::string(1, c == 0 ? '.' : (c < 32 || c > 126) ? '?' : (char)c);
  });
}

std::string tessel_test::attrs(const bitmap& b) {
  return attrs(b, rect(0, 0, b.width(), b.height()));
}

std::string tessel_test::attrs(const bitmap& b, const rect& r) {
  return dump_cells(
      r.x1, r.y1, r.x2, r.y2,
      [&](int x, int y) {
        char hex[4];
        // The shift drops the character, so a cell of 0x1E41 gives "1E".
        snprintf(hex, sizeof hex, "%02X", b.data()[x + y * b.width()] >> 8);
        return std::string(hex);
      },
      " ");
}

// data is declared before b, so its storage exists when b takes the pointer.
tessel_test::cells::cells(coord_t width, coord_t height, termel_t fill)
    : data((size_t)(width * height), fill), b(width, height, data.data()) {}

tessel_test::cells::cells(const char* picture, attribute_t attr) {
  const char* nl = strchr(picture, '\n');
  const coord_t width = (coord_t)(nl ? nl - picture : strlen(picture));
  coord_t height = 0;
  // A final newline adds no row: "ab\ncd\n" gives width 2 and height 2.
  for (const char* row = picture; *row;) {
    const char* end = strchr(row, '\n');
    size_t len = end ? (size_t)(end - row) : strlen(row);
    EXPECT_EQ(len, (size_t)width) << "ragged picture row " << height;
    for (size_t i = 0; i < len; i++)
      data.push_back(termel::from(row[i] == '.' ? '\0' : row[i], attr));
    height++;
    row = end ? end + 1 : row + len;
  }
  // The pointer is taken after the last push_back, since growth can move the storage.
  b.assign(width, height, data.data());
}
