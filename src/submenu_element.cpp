#include "submenu_element.h"

#include "application.h"

submenu_element::submenu_element() {}

submenu_element::~submenu_element() {}

void submenu_element::paint(graphics*) {}

void submenu_element::layout(coord_t window_width, coord_t window_height) {
  set_frame(0, 0, window_width, window_height);
}

void submenu_element::poll() {}

bool submenu_element::handle_key(key_code_t key) {
  if (key == 0x001B || key == 0x014B) {
    application::do_back_from_submenu();
    return true;
  }
  return false;
}

void submenu_element::animate(anim_time_t) {}

bool submenu_element::active() const { return false; }

bool submenu_element::opaque() const { return false; }

void submenu_element::enter_from_menu() {}

void submenu_element::activate(const imstring&) {}

void submenu_element::leave_to_menu() {}

void submenu_element::deactivate() {}
