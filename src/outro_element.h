// The outro: a goodbye picture rises from below over whatever is shown;
// once its lower edge is on the screen a black background with a centred
// closing logo shows behind it. When the picture has left through the top,
// or on a key, the program ends on the closing logo.
#pragma once

#include "menu_config.h"
#include "rectangle_element.h"
#include "screen_element.h"
#include "tbm_element.h"
#include "tweens.h"

namespace aux_outro_element {
const char* const c_logo_name = menu_config::c_outro_logo;
const char* const c_goodbye_name = menu_config::c_goodbye;
const anim_time_t c_goodbye_ms_per_row = 120;
} // namespace aux_outro_element

class outro_element : public screen_element {
public:
  outro_element();
  ~outro_element() override;

  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  bool active() const override { return m_active; }
  bool opaque() const override;

  void play_outro();
  // Jumps to the end; the application paints that frame before it stops.
  void finish_outro();

private:
  tbm_element m_goodbye;
  tbm_element m_logo;
  rectangle_element m_background;
  linear_tween<short> m_goodbye_y;
  bool m_active;
};
