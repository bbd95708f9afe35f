#include "rectangle_element.h"

#include "graphics.h"

// Light magenta 'R' on blue until a brush is set.
rectangle_element::rectangle_element() : m_brush(termel::from('R', 13, 1)) {}

void rectangle_element::set_brush(termel_t n_brush) {
  if (n_brush == m_brush)
    return;
  m_brush = n_brush;
  request_repaint();
}

void rectangle_element::paint(graphics* g) {
  g->draw_rectangle(0, 0, frame().width(), frame().height(), m_brush);
}
