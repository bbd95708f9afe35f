#include "viewer_element.h"

#include "application.h"

viewer_element::viewer_element() {}

viewer_element::~viewer_element() {}

void viewer_element::paint(graphics*) {}

void viewer_element::layout(coord_t window_width, coord_t window_height) {
  set_frame(0, 0, window_width, window_height);
}

void viewer_element::poll() {}

bool viewer_element::handle_key(key_code_t key) {
  if (key == 0x001B || key == 0x014B) {
    application::do_back_from_viewer();
    return true;
  }
  return false;
}

void viewer_element::animate(anim_time_t) {}

bool viewer_element::active() const { return false; }

bool viewer_element::opaque() const { return false; }

void viewer_element::enter_from_menu_or_submenu() {}

void viewer_element::activate(const imstring&) {}

void viewer_element::leave_to_menu_or_submenu() {}

void viewer_element::deactivate() {}
