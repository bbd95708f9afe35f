/*
 * Holds a bitmap and a fade level, asks for a repaint when they are set, and picks the drawing
 * method from the level in paint.
 */
#include "bitmap_element.h"

#include "graphics.h"

bitmap_element::bitmap_element() : m_fade(15) {}

void bitmap_element::set_b(const bitmap& n_b) {
  m_b = n_b;
  request_repaint();
}

void bitmap_element::set_fade(uint8_t n_fade) {
  tessel_assert(n_fade < termviz::fade_steps);
  if (n_fade == m_fade)
    return;
  m_fade = n_fade;
  request_repaint();
}

void bitmap_element::paint(graphics* g) {
  // Where the bitmap is smaller than the frame this stays visible.
  g->draw_rectangle(0, 0, frame().width(), frame().height(),
                    termel::from('!', 9, 4, true));
  // Levels 1 to 14 draw faded; 0 draws blanks without reading the bitmap's cells.
  if (m_fade == 15)
    g->draw_bitmap(0, 0, m_b);
  else if (m_fade > 0)
    g->draw_bitmap_fade(0, 0, m_b, m_fade);
  else
    g->draw_rectangle(0, 0, m_b.width(), m_b.height(), termel::from(' ', 0, 0));
}
