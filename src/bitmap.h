// A rectangle of text-mode cells stored row by row. A bitmap never owns its
// cells: copying one copies the description, and both copies alias the
// same memory.
#pragma once

#include "termviz.h"

class bitmap {
public:
  bitmap();
  bitmap(coord_t n_width, coord_t n_height, const volatile termel_t* n_data);
  bitmap(const bitmap& n_bitmap);
  bitmap& operator=(const bitmap& n_bitmap) { return assign(n_bitmap); }

  bitmap& assign(coord_t n_width, coord_t n_height,
                 const volatile termel_t* n_data);
  bitmap& assign(const bitmap& n_bitmap);

  // True when it describes cells at all.
  explicit operator bool() const { return m_data != nullptr; }
  coord_t width() const { return m_width; }
  coord_t height() const { return m_height; }
  volatile termel_t* data() { return m_data; }
  const volatile termel_t* data() const { return m_data; }

  void set_at(coord_t x, coord_t y, termel_t n_t);

private:
  coord_t m_width;
  coord_t m_height;
  // Volatile because a bitmap may describe the text screen itself or a
  // buffer the screen copy reads.
  volatile termel_t* m_data;
};
