/*
 * Scrolls a tall background picture and wipes highlight pictures in and out over it as the
 * selection moves. layout builds the entries and must run before activate, which picks entry 0
 * without checking that there is one. Moving keys change just the index; the next animate sees
 * that it differs from m_last_selected_option, starts the wipes and the scroll, and records it.
 * paint draws from the tweens' current values. An index equal to m_options.size() means no
 * selection.
 */
#include "menu_element.h"

#include "application.h"
#include "graphics.h"
#include "resource_manager.h"

namespace aux_menu_element {
// layout puts row i of this table at band i, so the rows must stand in the order in which the
// background shows the sections.
const option_def option_defs[options_length] = {
    {menu_config::c_menu_overlays[0], menu_config::c_section_paths[0]},
    {menu_config::c_menu_overlays[1], menu_config::c_section_paths[1]},
    {menu_config::c_menu_overlays[2], menu_config::c_section_paths[2]},
    {menu_config::c_menu_overlays[3], menu_config::c_section_paths[3]},
    {menu_config::c_menu_overlays[4], menu_config::c_section_paths[4]},
    {menu_config::c_menu_overlays[5], menu_config::c_section_paths[5]},
    {menu_config::c_menu_overlays[6], menu_config::c_section_paths[6]},
};
} // namespace aux_menu_element

using namespace aux_menu_element;

menu_element::menu_element()
    : m_selected_option(0), m_last_selected_option(0) {}

menu_element::~menu_element() {}

void menu_element::layout(coord_t window_width, coord_t window_height) {
  m_background = resource_manager::fetch_tbm(c_background_name);
  const coord_t width = m_background.width();
  m_options.reserve(options_length);
  for (segsize_t i = 0; i < options_length; i++) {
    m_options.push_back(menu_option());
    menu_option& o = m_options.back();
    // Entry 1 starts at 10 + 16 * 1 = row 26, so its band is rows 26 to 31 and its highlight is
    // drawn from row 28.
    const coord_t top = (coord_t)(c_first_band_y + c_band_step * i);
    o.hot = rect(0, top, width, (coord_t)(top + c_band_height));
    o.selected_pos = point(0, (coord_t)(top + c_overlay_y_offset));
    o.selected_overlay = resource_manager::fetch_tbm(option_defs[i].name);
    o.config = option_defs[i].config;
    o.hide_transition.reset(0);
    o.show_transition.reset(0);
  }
  set_frame(0, 0, window_width, window_height);
  m_scroll_y.reset(0);
  // Both indexes start one past the end: being equal, they keep animate from indexing m_options
  // until activate makes a choice.
  m_selected_option = m_options.size();
  m_last_selected_option = m_options.size();
}

void menu_element::activate() {
  // Forgetting the last selection makes the next animate see a change even for the same entry, so
  // its wipe is replayed with no other entry wiped out.
  m_last_selected_option = m_options.size();
  if (m_selected_option >= m_options.size())
    m_selected_option = 0;
}

void menu_element::poll() {}

void menu_element::select(segsize_t option) { m_selected_option = option; }

// Until the first activation there is no selection: such a key (it can
// arrive in the frame that switches to the menu) changes nothing.
bool menu_element::handle_key(key_code_t key) {
  if (key == c_key_escape) {
    application::do_quit_from_anywhere();
    return true;
  }
  const segsize_t count = m_options.size();
  if (m_selected_option >= count)
    return false;
  switch (key) {
  case c_key_enter:
  case c_key_space:
  case c_key_right:
    application::do_submenu_from_menu(m_options[m_selected_option].config);
    break;
  case c_key_home:
    select(0);
    break;
  case c_key_up:
  case c_key_page_up:
    // Raising the index to at least 1 before subtracting keeps entry 0 at 0; moving down from the
    // last entry stays there likewise, min(7, 6) = 6.
    select((segsize_t)(max(m_selected_option, (segsize_t)1) - 1));
    break;
  case c_key_end:
    select((segsize_t)(count - 1));
    break;
  case c_key_down:
  case c_key_page_down:
    select(min((segsize_t)(m_selected_option + 1), (segsize_t)(count - 1)));
    break;
  default:
    break;
  }
  return false;
}

// The first entry at the top, the last with the background's bottom at the
// screen's bottom, the others with their band centred.
coord_t menu_element::scroll_target(segsize_t option) const {
  const coord_t height = frame().height();
  if (option == 0)
    return 0;
  if (option == m_options.size() - 1)
    return (coord_t)(m_background.height() - height);
  const rect& hot = m_options[option].hot;
  // On 25 rows entry 1 gives 26 - (25 - 6) / 2 = 17, which puts its band at screen rows 9 to 14.
  return (coord_t)(hot.y1 - (height - hot.height()) / 2);
}

void menu_element::animate(anim_time_t delta_ms) {
  if (m_selected_option != m_last_selected_option) {
    const short width = m_background.width();
    if (m_last_selected_option < m_options.size())
      m_options[m_last_selected_option].hide_transition.reset(0, width,
                                                              c_wipe_ms, 0);
    menu_option& o = m_options[m_selected_option];
    o.hide_transition.reset(0);
    o.show_transition.reset(0, width, c_wipe_ms, c_wipe_in_delay_ms);
    m_last_selected_option = m_selected_option;

    const coord_t target = scroll_target(m_selected_option);
    // Starting from the present position lets a new choice take over a scroll in progress without
    // a jump.
    const short cur = m_scroll_y.value();
    m_scroll_y.reset(cur, target, scroll_duration_ms(cur, target), 0);
  }
  for (menu_option& o : m_options) {
    o.hide_transition.update(delta_ms);
    o.show_transition.update(delta_ms);
  }
  m_scroll_y.update(delta_ms);
  request_repaint();
}

// In background coordinates; each highlight is clipped to the columns its
// two wipe edges leave visible.
void menu_element::paint(graphics* g) {
  graphics::subregion_scope scrolled(
      *g, point(0, (coord_t)-m_scroll_y.value()),
      rect(0, 0, frame().width(), frame().height()));
  g->draw_tbm(0, 0, m_background);
  for (const menu_option& o : m_options) {
    const coord_t x1 = o.hide_transition.value();
    const coord_t x2 = o.show_transition.value();
    // Nothing is left once both edges stand at the width. An entry left less than 150 ms after it
    // was chosen never shows: its left edge sets off before the right one and, at the same speed,
    // stays ahead.
    if (x1 >= x2)
      continue;
    graphics::subregion_scope visible(
        *g, o.selected_pos,
        rect(x1, o.selected_pos.y, x2,
             (coord_t)(o.selected_pos.y + o.selected_overlay.height())));
    g->draw_tbm(0, 0, o.selected_overlay);
  }
}
