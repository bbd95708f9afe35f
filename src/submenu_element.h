// The submenu: the list of one section's articles. For now a placeholder
// with the interface the application drives: it never becomes active (the
// main menu stays on view) and Escape or Left go back to the menu.
#pragma once

#include "imstring.h"
#include "screen_element.h"

class submenu_element : public screen_element {
public:
  submenu_element();
  ~submenu_element() override;

  void paint(graphics* g) override;
  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  bool active() const override;
  bool opaque() const override;

  // Starts the slide in, before activate in the same frame.
  void enter_from_menu();
  // Makes the section with this configuration path current.
  void activate(const imstring& config);
  // Starts the slide out.
  void leave_to_menu();
  void deactivate();
};
