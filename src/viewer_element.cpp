/*
 * Shows one picture through two animated values, a horizontal slide and a vertical scroll. Scroll
 * keys only change m_scroll_y_target; animate notices the change and aims the scroll there, and
 * paint draws from the animated values, not the target. Opening needs enter_from_menu_or_submenu
 * before activate, which expects a slide under way. Closing takes leave_to_menu_or_submenu for the
 * slide and deactivate for the flag; the picture is kept until the flag is clear and the slide
 * done.
 */
#include "viewer_element.h"

#include "application.h"
#include "graphics.h"
#include "resource_manager.h"

viewer_element::viewer_element()
    : m_background(termel::from(' ', 7, 0)), m_page_jump(0), m_scroll_height(0),
      m_scroll_y_target(0), m_scroll_y_target_last(0), m_viewing_offset(0, 0),
      m_active(false) {}

viewer_element::~viewer_element() {}

void viewer_element::layout(coord_t window_width, coord_t window_height) {
  set_frame(0, 0, window_width, window_height);
  m_background = termel::from(' ', 7, 0);
  m_page_jump = (coord_t)(window_height - aux_viewer_element::c_page_overlap);
  m_scroll_height = 0;
  m_scroll_y_target = 0;
  m_scroll_y_target_last = 0;
  m_scroll_y.reset(0);
  m_viewing_offset = point(0, 0);
  // Resting one full window width to the right keeps the view off screen until a slide brings it
  // in.
  m_transition_in_out.reset(window_width);
}

void viewer_element::enter_from_menu_or_submenu() {
  const short width = frame().width();
  m_transition_in_out.reset_from_value(width, 0, aux_viewer_element::c_slide_ms,
                                       m_transition_in_out.value());
  m_scroll_y.reset(0);
}

void viewer_element::activate(const imstring& resource) {
  if (m_transition_in_out.done())
    tessel_assert(!"should be running a transition animation by now");
  m_viewing = resource_manager::fetch_tbm(resource);
  const coord_t width = frame().width();
  const coord_t height = frame().height();
  if (m_viewing.valid()) {
    const coord_t w = m_viewing.width();
    const coord_t h = m_viewing.height();
    if (h < height) {
      m_scroll_height = 0;
      // Rounds down: a 10-row picture on 25 rows gets 15 / 2 = 7 rows above it and 8 below.
      m_viewing_offset.y = (coord_t)((height - h) / 2);
    } else {
      // At the limit the last row just reaches the bottom: 100 rows on a screen of 25 scroll from
      // 0 to 75.
      m_scroll_height = (coord_t)(h - height);
      m_viewing_offset.y = 0;
    }
    // Negative for a picture wider than the screen: its middle shows.
    m_viewing_offset.x = (coord_t)((width - w) / 2);
  } else {
    m_scroll_height = 0;
    m_viewing_offset = point(0, 0);
  }
  m_scroll_y_target = 0;
  m_scroll_y.reset(0);
  m_active = true;
}

void viewer_element::leave_to_menu_or_submenu() {
  const short width = frame().width();
  m_transition_in_out.reset_from_value(0, width, aux_viewer_element::c_slide_ms,
                                       m_transition_in_out.value());
}

// Drops only the flag; active() still holds while the slide runs, so the picture can be painted on
// its way out.
void viewer_element::deactivate() { m_active = false; }

void viewer_element::poll() {}

// Scroll keys keep the target within 0 to m_scroll_height and still return false; only the keys
// that go back return true.
bool viewer_element::handle_key(key_code_t key) {
  switch (key) {
  case c_key_escape:
  case c_key_left:
    application::do_back_from_viewer();
    return true;
  case c_key_home:
    m_scroll_y_target = 0;
    break;
  case c_key_up:
    m_scroll_y_target = max<coord_t>((coord_t)(m_scroll_y_target - 1), 0);
    break;
  case c_key_page_up:
    m_scroll_y_target =
        max<coord_t>((coord_t)(m_scroll_y_target - m_page_jump), 0);
    break;
  case c_key_end:
    m_scroll_y_target = m_scroll_height;
    break;
  case c_key_down:
    m_scroll_y_target =
        min<coord_t>((coord_t)(m_scroll_y_target + 1), m_scroll_height);
    break;
  // With a page jump of 23 and a scroll height of 75, a target of 60 becomes 83 and is cut to 75.
  case c_key_page_down:
    m_scroll_y_target = min<coord_t>((coord_t)(m_scroll_y_target + m_page_jump),
                                     m_scroll_height);
    break;
  default:
    break;
  }
  return false;
}

void viewer_element::animate(anim_time_t delta_ms) {
  m_transition_in_out.update(delta_ms);
  m_scroll_y.update(delta_ms);
  if (m_scroll_y_target != m_scroll_y_target_last) {
    // Several keys since the last step re-aim the scroll once, from where
    // it is now; it moves from the next step on.
    const short cur = m_scroll_y.value();
    m_scroll_y.reset(cur, m_scroll_y_target,
                     scroll_duration_ms(cur, m_scroll_y_target), 0);
    // Remembering the aimed target keeps later steps from restarting the same scroll.
    m_scroll_y_target_last = m_scroll_y_target;
  }
  // The slide out has just finished: the picture is no longer needed.
  if (!active())
    m_viewing = tbm();
  request_repaint();
}

bool viewer_element::active() const {
  return m_active || !m_transition_in_out.done();
}

bool viewer_element::opaque() const {
  return m_active && m_transition_in_out.done();
}

void viewer_element::paint(graphics* g) {
  const coord_t x0 = m_transition_in_out.value();
  const coord_t width = frame().width();
  const coord_t height = frame().height();
  // Shifted right by x0; the columns left of it show the screen beneath.
  graphics::subregion_scope view(*g, point(x0, 0),
                                 rect(x0, 0, (coord_t)(x0 + width), height));
  if (m_viewing.valid()) {
    // Scrolling down lifts the picture: at scroll 30 a tall one has top -30, so its row 30 lands
    // on the first screen row.
    const coord_t top = (coord_t)(m_viewing_offset.y - m_scroll_y.value());
    const rect r(m_viewing_offset.x, top,
                 (coord_t)(m_viewing_offset.x + m_viewing.width()),
                 (coord_t)(top + m_viewing.height()));
    g->draw_tbm(r.x1, r.y1, m_viewing);
    // At most four strips around the picture, never a clear under it.
    g->draw_rectangle(rect(0, 0, width, r.y1), m_background);
    // The side strips span only the picture's own rows; those above and below take the full width,
    // so each corner is filled once.
    g->draw_rectangle(rect(0, r.y1, r.x1, r.y2), m_background);
    g->draw_rectangle(rect(r.x2, r.y1, width, r.y2), m_background);
    g->draw_rectangle(rect(0, r.y2, width, height), m_background);
  } else {
    g->draw_rectangle(rect(0, 0, width, height), m_background);
  }
}
