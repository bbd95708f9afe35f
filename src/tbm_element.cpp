/*
 * Keeps an image and a fade level; the setters ask for a repaint and paint() draws the result.
 */
#include "tbm_element.h"

#include "graphics.h"

tbm_element::tbm_element() : m_fade(15) {}

void tbm_element::set_tbm(const tbm& t) {
  m_t = t;
  request_repaint();
}

// Needs a valid image, since width() and height() assert without one; set_tbm also takes an
// invalid one.
void tbm_element::set_tbm_framed(const tbm& t, coord_t z) {
  set_tbm(t);
  set_frame(0, 0, t.width(), t.height(), z);
}

void tbm_element::set_fade(uint8_t n_fade) {
  tessel_assert(n_fade < termviz::fade_steps);
  if (n_fade == m_fade)
    return;
  m_fade = n_fade;
  request_repaint();
}

void tbm_element::paint(graphics* g) {
  // A missing or rejected image is not an error: it shows as a placeholder.
  if (!m_t.valid()) {
    g->draw_rectangle(0, 0, frame().width(), frame().height(),
                      termel::from('!', 10, 4, true));
    return;
  }
  if (m_fade < 15)
    g->draw_tbm_fade(0, 0, m_t, m_fade);
  else
    g->draw_tbm(0, 0, m_t);
}
