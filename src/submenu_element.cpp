/*
 * Loads the lists of all sections at layout and then shows one at a time, scrolled, highlighted
 * and slid by three tweens. layout unpacks the menu configuration and the section files it names
 * into m_submenus, indexed by path. Opening a section takes enter_from_menu, which starts the
 * slide, and then activate, which picks the list. Movement keys just set m_selected_option;
 * animate compares it with m_last_selected_option, starts the sweep and the scroll and advances
 * the tweens, and paint draws from their current values.
 */
#include "submenu_element.h"

#include <cstdio>

#include "application.h"
#include "graphics.h"
#include "resource_manager.h"

namespace aux_submenu_element {

imstring copy_text(const menu_config::text& t) {
  return imstring::copy(t.chars, t.length);
}

// The least and the most row, relative to an article's band top, that
// drawing the article (plain or selected) can touch, the latter exclusive.
void option_reach(const submenu_element::submenu& s, int32_t* out_above,
                  int32_t* out_below) {
  // Title and byline are one row high, hence the + 1 below, while the selected picture may stick
  // out of the band. With texts inside a band of 3 rows and a selected picture of 5 rows at offset
  // -1, above is -1 and below is 4.
  const int32_t sel_y = s.option_selected_offset.y;
  int32_t above = min<int32_t>(
      0, min<int32_t>(s.option_title_offset.y, s.option_byline_offset.y));
  above = min<int32_t>(above, sel_y);
  int32_t below = max<int32_t>(s.option_height, s.option_title_offset.y + 1);
  below = max<int32_t>(below, s.option_byline_offset.y + 1);
  below = max<int32_t>(below, sel_y + s.option_selected_background.height());
  *out_above = above;
  *out_below = below;
}

} // namespace aux_submenu_element

// The zeros are only starting values: paint divides by option_height, so a section enters the map,
// and can become current, only after it was unpacked in full.
submenu_element::submenu::submenu()
    : option_selected_offset(0, 0), option_title_offset(0, 0),
      option_byline_offset(0, 0), option_unselected_title_attribute(0),
      option_selected_title_attribute(0), option_unselected_byline_attribute(0),
      option_selected_byline_attribute(0), menu_header_pos(0, 0),
      menu_footer_pos(0, 0), option_origin(0, 0), option_height(0),
      menu_height(0), page_jump(0) {}

submenu_element::submenu_element()
    : m_submenu(nullptr), m_selected_option(0),
      m_last_selected_option(aux_submenu_element::c_no_option),
      m_unselected_option(aux_submenu_element::c_no_option), m_active(false),
      m_activation_pending(false) {}

submenu_element::~submenu_element() {}

void submenu_element::layout(coord_t window_width, coord_t window_height) {
  // The frame comes first because unpacking a section reads the window height from frame().
  set_frame(0, 0, window_width, window_height);
  if (!try_unpack_menu_config())
    tessel_assert(!"nnoooooooo");
  m_scroll_y.reset(0);
  m_selected_option = 0;
  m_last_selected_option = aux_submenu_element::c_no_option;
  m_transition_in_out.reset(window_width);
}

bool submenu_element::try_unpack_menu_config() {
  const segsize_t size = resource_manager::fetch_data(
      imstring(menu_config::c_menu_config_name), &m_menu_config);
  if (size == SEGSIZE_INVALID)
    return false;
  unpacker u(m_menu_config.data(), size);
  // The menu_config readers report a failure with a true result, the reverse of the try_ methods
  // of this class.
  if (menu_config::try_open(&u, menu_config::c_menu_magic))
    return false;
  menu_config::text name;
  segsize_t count = 0;
  if (menu_config::try_read_menu_head(&u, &name, &count))
    return false;
  // Reserved in full first: the map keeps pointers into the vector.
  m_submenus.reserve(count);
  for (segsize_t i = 0; i < count; i++) {
    menu_config::menu_record record;
    if (menu_config::try_read_menu_record(&u, &record))
      return false;
    const imstring path = aux_submenu_element::copy_text(record.path);
    m_submenus.push_back(submenu());
    submenu* s = m_submenus.end() - 1;
    if (!try_unpack_submenu_config(path, s))
      return false;
    m_submenus_by_name.insert(path, s);
  }
  return true;
}

bool submenu_element::try_unpack_submenu_config(const imstring& config,
                                                submenu* out_submenu) {
  using aux_submenu_element::copy_text;
  const coord_t window_height = frame().height();
  const segsize_t size =
      resource_manager::fetch_data(config, &out_submenu->config);
  if (size == SEGSIZE_INVALID)
    return false;
  unpacker u(out_submenu->config.data(), size);
  if (menu_config::try_open(&u, menu_config::c_submenu_magic))
    return false;
  menu_config::submenu_fields f;
  if (menu_config::try_read_submenu_fields(&u, &f))
    return false;
  const menu_config::submenu_placement& p = f.placement;
  const segsize_t count = p.option_count;
  if (menu_config::check_option_count(count))
    return false;
  out_submenu->title = copy_text(f.title);
  out_submenu->option_selected_offset =
      point(p.option_selected_offset_x, p.option_selected_offset_y);
  out_submenu->option_title_offset =
      point(p.option_title_offset_x, p.option_title_offset_y);
  out_submenu->option_byline_offset =
      point(p.option_byline_offset_x, p.option_byline_offset_y);
  out_submenu->option_unselected_title_attribute =
      p.option_unselected_title_attribute;
  out_submenu->option_selected_title_attribute =
      p.option_selected_title_attribute;
  out_submenu->option_unselected_byline_attribute =
      p.option_unselected_byline_attribute;
  out_submenu->option_selected_byline_attribute =
      p.option_selected_byline_attribute;

  out_submenu->menu_header =
      resource_manager::fetch_tbm(copy_text(f.menu_header));
  out_submenu->menu_footer =
      resource_manager::fetch_tbm(copy_text(f.menu_footer));
  out_submenu->option_unselected_background =
      resource_manager::fetch_tbm(copy_text(f.option_unselected_background));
  out_submenu->option_selected_background =
      resource_manager::fetch_tbm(copy_text(f.option_selected_background));
  if (!out_submenu->menu_header.valid() || !out_submenu->menu_footer.valid() ||
      !out_submenu->option_unselected_background.valid() ||
      !out_submenu->option_selected_background.valid())
    return false;
  const coord_t header_height = out_submenu->menu_header.height();
  const coord_t footer_height = out_submenu->menu_footer.height();
  const coord_t h = out_submenu->option_unselected_background.height();
  if (menu_config::check_heights(header_height, footer_height, h,
                                 window_height))
    return false;

  if (count > menu_config::c_articles_warning)
    fprintf(stderr,
            "SUBMENU_ELEMENT: Too many options (%u) in submenu %p (or "
            "background is too tall, %dtm)\n",
            (unsigned)count, (const void*)config.c_str(), (int)h);

  out_submenu->menu_header_pos = point(0, 0);
  out_submenu->option_origin = point(0, header_height);
  out_submenu->option_height = h;
  // With a header of 5 rows, ten bands of 3 and a footer of 2, the footer starts at row 35 and the
  // list is 37 rows high. Three such bands make only 16, so in a window of 25 rows the height
  // becomes 25 and the footer moves to row 23.
  out_submenu->menu_footer_pos =
      point(0, (coord_t)(header_height + (coord_t)(count * h)));
  out_submenu->menu_height =
      (coord_t)(out_submenu->menu_footer_pos.y + footer_height);
  if (out_submenu->menu_height < window_height) {
    // A short list keeps its footer on the bottom rows.
    out_submenu->menu_height = window_height;
    out_submenu->menu_footer_pos.y = (coord_t)(window_height - footer_height);
  }

  // A page is the number of bands in three quarters of the window, less one: 25 rows and bands of
  // 3 give 75 / 12 = 6, so the jump is 5. The limit of count - 1 keeps it within a shorter list. A
  // band taller than three quarters of the window trips the assert.
  tessel_assert((window_height * 3) / (out_submenu->option_height * 4) > 0);
  const coord_t q =
      (coord_t)((window_height * 3) / (out_submenu->option_height * 4));
  segsize_t page_jump = (segsize_t)max<coord_t>(1, (coord_t)(q - 1));
  if (page_jump >= count)
    page_jump = (segsize_t)(count - 1);
  out_submenu->page_jump = page_jump;

  out_submenu->options.reserve(count);
  for (segsize_t i = 0; i < count; i++) {
    out_submenu->options.push_back(submenu_option());
    submenu_option& option = *(out_submenu->options.end() - 1);
    menu_config::article_fields a;
    if (menu_config::try_read_article(&u, &a))
      return false;
    option.title = copy_text(a.title);
    option.byline = copy_text(a.byline);
    option.filename = copy_text(a.filename);
    option.resource = copy_text(a.resource);
  }
  return true;
}

void submenu_element::enter_from_menu() {
  const short width = frame().width();
  // Passing the current value lets a slide out turn round where it is: at width 80 and value 30
  // the screen goes on from 30 to 0 instead of jumping to 80.
  m_transition_in_out.reset_from_value(
      width, 0, aux_submenu_element::c_slide_ms, m_transition_in_out.value());
  m_scroll_y.reset(0);
  m_activation_pending = true;
}

void submenu_element::activate(const imstring& config) {
  // The slide must have been started by enter_from_menu, otherwise the screen would become active
  // while parked off to the right.
  if (m_transition_in_out.done())
    tessel_assert(!"should be running a transition animation by now");
  map<imstring, submenu*>::iterator it = m_submenus_by_name.find(config);
  if (it == m_submenus_by_name.end())
    tessel_assert(!"invalid submenu path");
  m_submenu = it->ref;
  tessel_assert(m_submenu);
  // Having no last selection makes the next animate see a change even though the index is 0 again,
  // so the first article gets its sweep.
  m_last_selected_option = aux_submenu_element::c_no_option;
  m_selected_option = 0;
  m_scroll_y.reset(0);
  m_active = true;
  m_activation_pending = false;
}

void submenu_element::leave_to_menu() {
  const short width = frame().width();
  m_transition_in_out.reset_from_value(
      0, width, aux_submenu_element::c_slide_ms, m_transition_in_out.value());
  m_activation_pending = false;
}

void submenu_element::deactivate() { m_active = false; }

void submenu_element::poll() {}

bool submenu_element::handle_key(key_code_t key) {
  const bool back = key == c_key_escape || key == c_key_left;
  if (back) {
    application::do_back_from_submenu();
    return true;
  }
  // A key for a section that is not chosen yet does nothing.
  if (m_activation_pending || !m_submenu)
    return false;
  const segsize_t count = m_submenu->options.size();
  const segsize_t jump = m_submenu->page_jump;
  switch (key) {
  case c_key_enter:
  case c_key_space:
  case c_key_right:
    tessel_assert(m_selected_option < m_submenu->options.size());
    application::do_viewer_from_menu_or_submenu(
        m_submenu->options[m_selected_option].resource);
    break;
  case c_key_home:
    m_selected_option = 0;
    break;
  case c_key_up:
    // Raising the index to 1 before subtracting keeps the unsigned value from wrapping below 0:
    // from 0 it gives 1 - 1 = 0.
    m_selected_option = (segsize_t)(max<segsize_t>(m_selected_option, 1) - 1);
    break;
  case c_key_page_up:
    m_selected_option =
        (segsize_t)(max<segsize_t>(m_selected_option, jump) - jump);
    break;
  case c_key_end:
    m_selected_option = (segsize_t)(count - 1);
    break;
  case c_key_down:
    tessel_assert(m_submenu->options.size() > 0);
    m_selected_option = min<segsize_t>((segsize_t)(m_selected_option + 1),
                                       (segsize_t)(count - 1));
    break;
  case c_key_page_down:
    tessel_assert(m_submenu->options.size() > 0);
    // The sum is made in 32 bits so that it cannot wrap before it is capped: 8 + 5 in a list of
    // ten stops at 9.
    m_selected_option = (segsize_t)min<uint32_t>(
        (uint32_t)m_selected_option + jump, (uint32_t)(count - 1));
    break;
  default:
    break;
  }
  return false;
}

// Finds the scroll nearest to cur that keeps the selected band clear by the header's height above
// and the footer's below, so a small move often needs no scrolling. The two ends are special so
// that the header or footer itself comes into view.
coord_t submenu_element::scroll_target(short cur) const {
  const submenu& s = *m_submenu;
  const coord_t window_height = frame().height();
  const coord_t bottom = (coord_t)(s.menu_height - window_height);
  if (m_selected_option == 0)
    return 0;
  if (m_selected_option == s.options.size() - 1)
    return bottom;
  const coord_t y = (coord_t)(s.option_origin.y +
                              s.option_height * (coord_t)m_selected_option);
  // With 25 rows, header 5, footer 2 and ten bands of 3, article 8 starts at row 29. The scroll
  // must then lie between 9 and 24, so from 0 it goes to 9, which the final clamp to 0..12 leaves
  // alone.
  const coord_t window_lower =
      (coord_t)(y + s.option_height + s.menu_footer.height() - window_height);
  const coord_t window_upper = (coord_t)(y - s.menu_header.height());
  tessel_assert(window_lower < window_upper);
  return clamp<coord_t>(clamp<coord_t>(cur, window_lower, window_upper), 0,
                        bottom);
}

void submenu_element::animate(anim_time_t delta_ms) {
  // The frame's transitions have run: a section chosen in it is active now,
  // and when none was (Escape and Enter in one frame) the keys are for the
  // section still shown.
  m_activation_pending = false;
  // Before the first section is chosen there is nothing to select.
  if (m_submenu && m_selected_option != m_last_selected_option) {
    m_hide_option_transition.reset(0, frame().width(),
                                   aux_submenu_element::c_sweep_ms, 0);
    m_unselected_option = m_last_selected_option;
    m_last_selected_option = m_selected_option;
    // Starting from the value on screen lets a scroll that is still running turn to the new target
    // without a jump.
    const short cur = m_scroll_y.value();
    const coord_t target = scroll_target(cur);
    m_scroll_y.reset(cur, target, scroll_duration_ms(cur, target), 0);
  }
  m_transition_in_out.update(delta_ms);
  m_hide_option_transition.update(delta_ms);
  m_scroll_y.update(delta_ms);
  set_frame_pos(m_transition_in_out.value(), 0);
  request_repaint();
}

bool submenu_element::active() const {
  return m_active || !m_transition_in_out.done();
}

bool submenu_element::opaque() const {
  // During a slide the screen leaves part of the display to what lies beneath, so it must not
  // count as covering it.
  return m_active && m_transition_in_out.done();
}

void submenu_element::draw_option(graphics* g, segsize_t i,
                                  bool selected) const {
  const submenu& s = *m_submenu;
  const submenu_option& option = s.options[i];
  const coord_t y = (coord_t)(s.option_origin.y + i * s.option_height);
  if (selected)
    g->draw_tbm(s.option_selected_offset.x,
                (coord_t)(s.option_selected_offset.y + y),
                s.option_selected_background);
  else
    g->draw_tbm(0, y, s.option_unselected_background);
  g->draw_text(s.option_title_offset.x, (coord_t)(y + s.option_title_offset.y),
               selected ? s.option_selected_title_attribute
                        : s.option_unselected_title_attribute,
               option.title);
  // The offset is the column after the byline's end, so an end at 78 and a length of 12 start the
  // text at 66.
  g->draw_text((coord_t)(s.option_byline_offset.x - option.byline.length()),
               (coord_t)(y + s.option_byline_offset.y),
               selected ? s.option_selected_byline_attribute
                        : s.option_unselected_byline_attribute,
               option.byline);
}

void submenu_element::paint(graphics* g) {
  if (!m_submenu)
    return;
  const submenu& s = *m_submenu;
  const coord_t width = frame().width();
  const coord_t height = frame().height();
  const short scroll = m_scroll_y.value();
  const segsize_t count = s.options.size();
  // Moving the origin up by the scroll lets everything below, draw_option included, work in list
  // rows.
  graphics::subregion_scope list(*g, point(0, (coord_t)-scroll),
                                 rect(0, 0, width, height));
  g->draw_tbm(s.menu_header_pos.x, s.menu_header_pos.y, s.menu_header);

  // Only the articles that can reach the rows on screen are drawn: a long
  // list costs no more than a short one.
  int32_t above, below;
  aux_submenu_element::option_reach(s, &above, &below);
  const int32_t h = s.option_height;
  // Article i is visible when its reach ends below the top edge and starts above the bottom one,
  // which gives lo <= i * h < hi; both bounds are then divided rounding up. With h 3, a first band
  // at row 5, a reach of 0 to 3 and scroll 12, lo is 5 and first is 2, whose rows 11 to 13 include
  // row 12.
  const int32_t lo = scroll - below + 1 - s.option_origin.y;
  const int32_t hi = scroll + height - above - s.option_origin.y;
  const int32_t first = lo <= 0 ? 0 : (lo + h - 1) / h;
  const int32_t end = hi <= 0 ? 0 : min<int32_t>(count, (hi + h - 1) / h);
  for (int32_t i = first; i < end; i++)
    draw_option(g, (segsize_t)i, false);

  // The rows between a short list and a footer held at the bottom.
  for (coord_t y = (coord_t)(s.option_origin.y + count * s.option_height);
       y < s.menu_footer_pos.y; y = (coord_t)(y + s.option_height))
    g->draw_tbm(0, y, s.option_unselected_background);
  // Drawn after the filler, whose last band can run into it: bands of 4 from row 17 in a window of
  // 25 end at row 24, over a footer that starts at row 23.
  g->draw_tbm(s.menu_footer_pos.x, s.menu_footer_pos.y, s.menu_footer);

  // The sweep: the new selection left of its column, the old one right.
  const coord_t x = m_hide_option_transition.value();
  // c_no_option fails this test, so no old highlight is drawn after an activation. Halfway through
  // a sweep over 80 columns x is 40, with the old highlight from there on and the new one before
  // it.
  if (m_unselected_option < count) {
    graphics::subregion_scope right(*g, point(0, 0),
                                    rect(x, 0, width, s.menu_height));
    draw_option(g, m_unselected_option, true);
  }
  if (m_selected_option < count) {
    graphics::subregion_scope left(*g, point(0, 0),
                                   rect(0, 0, x, s.menu_height));
    draw_option(g, m_selected_option, true);
  }
}
