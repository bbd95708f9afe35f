// Fills its frame with one cell.
#pragma once

#include "element.h"

class rectangle_element : public element {
public:
  rectangle_element();

  void set_brush(termel_t n_brush);

  void paint(graphics* g) override;

private:
  termel_t m_brush;
};
