#include "quit_element.h"

#include "application.h"
#include "graphics.h"
#include "resource_manager.h"

using namespace aux_quit_element;

quit_element::quit_element()
    : m_quit_tbm(resource_manager::fetch_tbm(c_question_name)),
      m_active(false) {}

quit_element::~quit_element() {}

void quit_element::layout(coord_t window_width, coord_t window_height) {
  set_frame(0, 0, window_width, window_height);
}

void quit_element::prompt_quit() { m_active = true; }

void quit_element::poll() {}

void quit_element::animate(anim_time_t) {}

// Only the prompt's own keys close it; a key that quits at once through the
// global keys leaves it drawn under the outro.
bool quit_element::handle_key(key_code_t key) {
  switch (key) {
  case c_key_enter:
  case 'Y':
  case 'y':
  case 'q':
  case 'x':
    application::do_confirm_from_quit_prompt();
    m_active = false;
    return true;
  case c_key_escape:
  case 'N':
  case 'n':
    application::do_back_from_quit_prompt();
    m_active = false;
    return true;
  default:
    return false;
  }
}

// Painted after the screens underneath in every repaint, so the darkening
// works on freshly painted cells and never accumulates.
void quit_element::paint(graphics* g) {
  const coord_t width = frame().width();
  const coord_t height = frame().height();
  g->blend_rectangle(rect(0, 0, width, height), termel::from(' ', 0, 0),
                     c_darken_level);
  g->draw_tbm((coord_t)((width - m_quit_tbm.width()) / 2),
              (coord_t)((height - m_quit_tbm.height()) / 2), m_quit_tbm);
}
