// The main menu: one tall background picture showing the seven sections one
// below the other, scrolled so that the selected section sits in the middle
// of the screen, with that section's highlight picture wiped in from left to
// right over it (and the previous one's wiped out). The sections and their
// files are built in.
#pragma once

#include "imstring.h"
#include "menu_config.h"
#include "screen_element.h"
#include "tbm.h"
#include "tweens.h"
#include "vector.h"

namespace aux_menu_element {
struct option_def {
  const char* name;   // the highlight picture
  const char* config; // the section's submenu configuration
};
const segsize_t options_length = 7;
extern const option_def option_defs[options_length];

const char* const c_background_name = menu_config::c_menu_background;
// Entry i's band is rows first_band_y + i * band_step (inclusive) to that
// plus band_height; its highlight is drawn overlay_y_offset rows lower.
const coord_t c_first_band_y = 10;
const coord_t c_band_height = 6;
const coord_t c_band_step = 16;
const coord_t c_overlay_y_offset = 2;
const anim_time_t c_wipe_ms = 300;
const anim_time_t c_wipe_in_delay_ms = 150;
} // namespace aux_menu_element

class menu_element : public screen_element {
public:
  struct menu_option {
    rect hot;           // the band, in background coordinates
    point selected_pos; // where the highlight goes
    tbm selected_overlay;
    imstring config;
    linear_tween<short> hide_transition; // left edge of what shows
    linear_tween<short> show_transition; // right edge of what shows
  };

  menu_element();
  ~menu_element() override;

  void paint(graphics* g) override;
  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  bool active() const override { return true; }

  // Each time the application enters menu mode: the selection (entry 0 the
  // first time) wipes in again.
  void activate();

private:
  void select(segsize_t option);
  coord_t scroll_target(segsize_t option) const;

  vector<menu_option> m_options;
  linear_tween<short> m_scroll_y;
  tbm m_background;
  segsize_t m_selected_option;
  segsize_t m_last_selected_option;
};
