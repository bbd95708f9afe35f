// The submenu: the articles of one section as a list that scrolls inside
// the screen, a header picture, one band per article (title on the left,
// byline right-aligned) and a footer picture. The selected article sits on
// a highlighted band; a new selection sweeps the highlight across from left
// to right in a tenth of a second. The screen slides in from the right when
// a section is opened and out to the right when it is left.
//
// Every section and its pictures are loaded once, at layout, from
// "menu.cfg" and the section files it lists (format in menu_config.h);
// opening a section is then only a lookup by its path.
#pragma once

#include "immutable.h"
#include "imstring.h"
#include "map.h"
#include "menu_config.h"
#include "screen_element.h"
#include "tbm.h"
#include "tweens.h"
#include "vector.h"

namespace aux_submenu_element {
const anim_time_t c_slide_ms = 300;
const anim_time_t c_sweep_ms = 100;
// No article: an index past every section's last one.
const segsize_t c_no_option = 0xFFFF;
} // namespace aux_submenu_element

class submenu_element : public screen_element {
public:
  struct submenu_option {
    imstring title;
    imstring byline;
    imstring filename; // kept with the article; the reader does not use it
    imstring resource; // the article's picture, shown by the viewer
  };

  struct submenu {
    immutable config; // the section file's bytes
    imstring title;
    tbm menu_header;
    tbm menu_footer;
    tbm option_unselected_background;
    tbm option_selected_background;
    point option_selected_offset; // relative to the article's band
    point option_title_offset;
    point option_byline_offset; // the byline's right end (exclusive) and row
    attribute_t option_unselected_title_attribute;
    attribute_t option_selected_title_attribute;
    attribute_t option_unselected_byline_attribute;
    attribute_t option_selected_byline_attribute;
    // In list coordinates: row 0 is the header's top.
    point menu_header_pos;
    point menu_footer_pos;
    point option_origin; // the top of the first band
    coord_t option_height;
    coord_t menu_height; // at least the screen's height
    segsize_t page_jump;
    vector<submenu_option> options;

    submenu();
  };

  submenu_element();
  ~submenu_element() override;

  void paint(graphics* g) override;
  // Sets the frame and loads every section; the program stops when any of
  // them cannot be loaded.
  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  // While the application has activated the screen, or it still slides.
  bool active() const override;
  bool opaque() const override;

  // Starts the slide in (or reverses a slide out where it is); the
  // application calls activate later in the same frame.
  void enter_from_menu();
  // Makes the section with this path current, at its first article.
  void activate(const imstring& config);
  // Starts the slide out (or reverses a slide in where it is).
  void leave_to_menu();
  void deactivate();

  bool try_unpack_menu_config();
  bool try_unpack_submenu_config(const imstring& config, submenu* out_submenu);

  // For tests and benchmarks: where the screen stands.
  const submenu* current() const { return m_submenu; }
  segsize_t selected_option() const { return m_selected_option; }
  short scroll_y() const { return m_scroll_y.value(); }
  const vector<submenu>& submenus() const { return m_submenus; }

private:
  void draw_option(graphics* g, segsize_t i, bool selected) const;
  coord_t scroll_target(short cur) const;

  vector<submenu> m_submenus;
  map<imstring, submenu*> m_submenus_by_name;
  immutable m_menu_config;
  submenu* m_submenu;
  segsize_t m_selected_option;
  segsize_t m_last_selected_option;
  segsize_t m_unselected_option;
  linear_tween<short> m_transition_in_out;
  linear_tween<short> m_scroll_y;
  linear_tween<short> m_hide_option_transition;
  bool m_active;
  // From enter_from_menu to activate (or the frame's animation step): keys
  // that arrive in between are for a section not yet chosen, and only
  // Escape and Left are taken.
  bool m_activation_pending;
};

// The ceilings of the configuration format are those of these vectors on a
// 64-bit host; where pointers are smaller (the 32-bit web build) the vectors
// hold at least as many, and the archive tools still refuse more.
static_assert(vector<submenu_element::submenu>::c_size_max ==
                      menu_config::c_sections_max ||
                  (sizeof(void*) < 8 &&
                   vector<submenu_element::submenu>::c_size_max >
                       menu_config::c_sections_max),
              "the section limit is the vector's");
static_assert(vector<submenu_element::submenu_option>::c_size_max ==
                      menu_config::c_articles_max ||
                  (sizeof(void*) < 8 &&
                   vector<submenu_element::submenu_option>::c_size_max >
                       menu_config::c_articles_max),
              "the article limit is the vector's");
