// The article viewer: one article's picture, sliding in over the menu or
// submenu. For now a placeholder with the interface the application drives:
// it never becomes active, and Escape or Left go back.
#pragma once

#include "imstring.h"
#include "screen_element.h"

class viewer_element : public screen_element {
public:
  viewer_element();
  ~viewer_element() override;

  void paint(graphics* g) override;
  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  bool active() const override;
  bool opaque() const override;

  // Starts the slide in, before activate in the same frame.
  void enter_from_menu_or_submenu();
  // Shows the article picture with this resource name.
  void activate(const imstring& resource);
  // Starts the slide out.
  void leave_to_menu_or_submenu();
  void deactivate();
};
