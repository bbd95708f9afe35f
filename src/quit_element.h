// The quit prompt: a transparent screen that darkens whatever the screens
// underneath have just drawn and shows the question picture in the middle.
// Enter, Y, q or x confirm; Escape or N go back.
#pragma once

#include "menu_config.h"
#include "screen_element.h"
#include "tbm.h"

namespace aux_quit_element {
const char* const c_question_name = menu_config::c_quit_question;
// How far the cells underneath are blended toward black.
const uint8_t c_darken_level = 5;
} // namespace aux_quit_element

class quit_element : public screen_element {
public:
  quit_element();
  ~quit_element() override;

  void paint(graphics* g) override;
  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  bool active() const override { return m_active; }
  // The screens underneath stay visible and keep animating.
  bool opaque() const override { return false; }

  void prompt_quit();

private:
  tbm m_quit_tbm;
  bool m_active;
};
