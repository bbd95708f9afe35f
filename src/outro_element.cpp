/*
 * Runs the closing animation on one tween, m_goodbye_y. play_outro starts it and needs the frame
 * that layout sets; animate moves the picture and decides when the black background and the logo
 * appear, and poll tells the application when the tween is done.
 */
#include "outro_element.h"

#include "application.h"
#include "resource_manager.h"

using namespace aux_outro_element;

outro_element::outro_element() : m_active(false) {
  m_logo.set_tbm_framed(resource_manager::fetch_tbm(c_logo_name), 1);
  m_goodbye.set_tbm_framed(resource_manager::fetch_tbm(c_goodbye_name), 2);
  m_background.set_brush(termel::from(' ', 7, 0));
}

outro_element::~outro_element() {}

void outro_element::layout(coord_t window_width, coord_t window_height) {
  set_frame(0, 0, window_width, window_height);
  const rect& logo = m_logo.frame();
  m_logo.set_frame_pos((coord_t)((window_width - logo.width()) / 2),
                       (coord_t)((window_height - logo.height()) / 2));
  m_logo.set_owner(this);
  m_logo.show();
  m_goodbye.set_owner(this);
  m_goodbye.show();
  m_background.set_frame(0, 0, window_width, window_height, 0);
  m_background.set_owner(this);
}

// From just below the screen until the bottom edge has left the top, at
// once.
void outro_element::play_outro() {
  const coord_t goodbye_height = m_goodbye.frame().height();
  // The path is the screen plus the picture, but the time counts the picture's rows alone: a
  // 100-row picture on 25 rows covers 125 rows in 12000 ms.
  m_goodbye_y.reset(frame().height(), (short)-goodbye_height,
                    (anim_time_t)(c_goodbye_ms_per_row * goodbye_height), 0);
  m_active = true;
}

void outro_element::finish_outro() { m_goodbye_y.finish(); }

void outro_element::poll() {
  if (m_active && m_goodbye_y.done())
    application::do_next_from_outro();
}

bool outro_element::handle_key(key_code_t) {
  if (m_active)
    application::do_next_from_outro();
  return false;
}

void outro_element::animate(anim_time_t delta_ms) {
  m_goodbye_y.update(delta_ms);
  m_goodbye.set_frame_pos(0, m_goodbye_y.value());
  const bool behind = m_goodbye.frame().y2 <= frame().height();
  m_background.set_visible(behind);
  m_logo.set_visible(behind);
}

// Once the picture's top reaches row 0, any rows below its lower edge already have the background.
bool outro_element::opaque() const { return m_goodbye.frame().y1 <= 0; }
