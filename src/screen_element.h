// A screen of the reader: a window element with the operations the
// application drives it through (layout, input, animation, activity).
#pragma once

#include "keyboard.h"
#include "window_element.h"

class screen_element : public window_element {
public:
  // Once at start-up with the display size: sets the frame and arranges the
  // children.
  virtual void layout(coord_t window_width, coord_t window_height) = 0;
  // Once per frame on the focused screen, before keys are delivered.
  virtual void poll() = 0;
  // True when the key was used.
  virtual bool handle_key(key_code_t key) = 0;
  virtual void animate(anim_time_t delta_ms) = 0;
  // True while the screen takes part in the display.
  virtual bool active() const = 0;
  // True when the screen covers everything beneath it.
  virtual bool opaque() const;
};
