#include "intro_element.h"

#include "application.h"
#include "resource_manager.h"

using namespace aux_intro_element;

intro_element::intro_element() : m_active(false) {
  m_splash.set_tbm_framed(resource_manager::fetch_tbm(c_logo_name), 1);
  m_cover.set_tbm_framed(resource_manager::fetch_tbm(c_cover_name), 2);
}

intro_element::~intro_element() {}

void intro_element::layout(coord_t window_width, coord_t window_height) {
  set_frame(0, 0, window_width, window_height);
  m_capture_background.set_frame(0, 0, window_width, window_height, 0);
  m_capture_background.set_owner(this);
  m_capture_background.show();
  const rect& logo = m_splash.frame();
  m_splash.set_frame_pos((coord_t)((window_width - logo.width()) / 2),
                         (coord_t)((window_height - logo.height()) / 2));
  m_splash.set_owner(this);
  m_splash.show();
  m_cover.set_owner(this);
  m_cover.show();
}

void intro_element::set_capture(const bitmap& n_capture) {
  m_capture_background.set_b(n_capture);
}

// The cover waits with its top edge on the row below the screen, then rises
// until its bottom edge has left through the top.
void intro_element::play_intro() {
  m_logo_fade.reset(0, 15, c_logo_fade_ms, 0);
  const coord_t height = frame().height();
  const coord_t cover_height = m_cover.frame().height();
  m_cover_y.reset(height, (short)-cover_height,
                  (anim_time_t)(c_cover_ms_per_row * cover_height),
                  c_cover_delay_ms);
  m_active = true;
}

void intro_element::poll() {
  if (m_active && m_cover_y.done()) {
    application::do_next_from_intro();
    m_active = false;
  }
}

// The key also goes on to the global keys: a quit key still quits.
bool intro_element::handle_key(key_code_t) {
  m_logo_fade.finish();
  m_cover_y.finish();
  return false;
}

void intro_element::animate(anim_time_t delta_ms) {
  m_cover_y.update(delta_ms);
  const coord_t y = m_cover_y.value();
  m_cover.set_frame_pos(0, y);
  // Once the cover's top edge reaches the top, nothing of them shows.
  m_capture_background.set_visible(y > 0);
  m_splash.set_visible(y > 0);
  m_logo_fade.update(delta_ms);
  m_splash.set_fade(m_logo_fade.value());
}

bool intro_element::opaque() const {
  return m_cover.frame().y2 >= frame().height();
}
