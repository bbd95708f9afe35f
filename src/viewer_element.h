// The article viewer: one article's picture, usually as wide as the screen
// and much taller, scrolled by line, page and end. A picture narrower or
// shorter than the screen is centred, with a plain background cell around
// it. The viewer slides in from the right over the submenu when an article
// is opened and out again when the reader goes back; the picture is fetched
// when the article opens and released once the viewer has slid out.
#pragma once

#include "imstring.h"
#include "screen_element.h"
#include "tbm.h"
#include "tweens.h"

namespace aux_viewer_element {
const anim_time_t c_slide_ms = 300;
// Page Up and Page Down keep this many rows of the last page on screen.
const coord_t c_page_overlap = 2;
} // namespace aux_viewer_element

class viewer_element : public screen_element {
public:
  viewer_element();
  ~viewer_element() override;

  void paint(graphics* g) override;
  void layout(coord_t window_width, coord_t window_height) override;
  void poll() override;
  bool handle_key(key_code_t key) override;
  void animate(anim_time_t delta_ms) override;
  // While the application has activated the viewer, or it still slides.
  bool active() const override;
  bool opaque() const override;

  // Starts the slide in (or reverses a slide out where it is); the
  // application calls activate later in the same frame.
  void enter_from_menu_or_submenu();
  // Fetches the picture with this resource name and places it.
  void activate(const imstring& resource);
  // Starts the slide out (or reverses a slide in where it is).
  void leave_to_menu_or_submenu();
  void deactivate();

  // For tests: the picture shown and where the view stands.
  const tbm& viewing() const { return m_viewing; }
  point viewing_offset() const { return m_viewing_offset; }
  coord_t scroll_height() const { return m_scroll_height; }
  coord_t scroll_y_target() const { return m_scroll_y_target; }
  short scroll_y() const { return m_scroll_y.value(); }

private:
  tbm m_viewing;
  termel_t m_background;
  coord_t m_page_jump;
  coord_t m_scroll_height;
  coord_t m_scroll_y_target;
  coord_t m_scroll_y_target_last;
  linear_tween<short> m_transition_in_out;
  linear_tween<short> m_scroll_y;
  point m_viewing_offset;
  bool m_active;
};
