// The intro: over the screen as it was when the program started, the title
// logo fades in; after a pause a full-screen cover rises from below, covers
// everything and leaves through the top, revealing the main menu. A key
// skips to the end.
#pragma once

#include "bitmap_element.h"
#include "menu_config.h"
#include "screen_element.h"
#include "tbm_element.h"
#include "tweens.h"

namespace aux_intro_element {
const char* const c_logo_name = menu_config::c_intro_logo;
const char* const c_cover_name = menu_config::c_cover;
const anim_time_t c_logo_fade_ms = 1000;
// How long the cover waits below the screen before it rises.
const anim_time_t c_cover_delay_ms = 6500;
// The cover's rise lasts this long per row of its height (it travels the
// screen's height plus its own).
const anim_time_t c_cover_ms_per_row = 120;
} // namespace aux_intro_element

class intro_element : public screen_element {
public:
  intro_element();
  ~intro_element() override;

  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  bool active() const override { return m_active; }
  bool opaque() const override;

  // A view of the captured screen's cells, which the text window keeps.
  void set_capture(const bitmap& n_capture);
  void play_intro();

private:
  bitmap_element m_capture_background;
  tbm_element m_splash;
  tbm_element m_cover;
  linear_tween<unsigned char> m_logo_fade;
  linear_tween<short> m_cover_y;
  bool m_active;
};
