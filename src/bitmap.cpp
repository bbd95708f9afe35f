/*
 * Describes a rectangle of cells by its size and a pointer to memory held elsewhere. The
 * constructors start from an empty description, and two of them fill it through assign, which
 * checks the size.
 */
#include "bitmap.h"

bitmap::bitmap() : m_width(0), m_height(0), m_data(nullptr) {}

bitmap::bitmap(coord_t n_width, coord_t n_height,
               const volatile termel_t* n_data)
    : bitmap() {
  assign(n_width, n_height, n_data);
}

bitmap::bitmap(const bitmap& n_bitmap) : bitmap() { assign(n_bitmap); }

bitmap& bitmap::assign(coord_t n_width, coord_t n_height,
                       const volatile termel_t* n_data) {
  tessel_assert(n_width >= 0);
  tessel_assert(n_height >= 0);
  assert_margin16(n_width);
  assert_margin16(n_height);
  m_width = n_width;
  m_height = n_height;
  // The cells belong to the creator; a constant source is still drawn into
  // only by whoever made it writable.
  m_data = const_cast<volatile termel_t*>(n_data);
  return *this;
}

bitmap& bitmap::assign(const bitmap& n_bitmap) {
  m_width = n_bitmap.m_width;
  m_height = n_bitmap.m_height;
  assert_margin16(m_width);
  assert_margin16(m_height);
  m_data = n_bitmap.m_data;
  return *this;
}

void bitmap::set_at(coord_t x, coord_t y, termel_t n_t) {
  tessel_assert(x >= 0);
  tessel_assert(x < width());
  tessel_assert(y >= 0);
  tessel_assert(y < height());
  // With a width of 80, (5, 2) is cell 165. A default-constructed bitmap has width 0 and fails the
  // checks above.
  m_data[x + y * m_width] = n_t;
}
