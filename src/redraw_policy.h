// When a GL host draws a published frame: the window host and the web host
// decide alike, and neither needs a window to be tested.
#pragma once

#include "tessel.h"

// Decides whether a published frame is drawn: the program publishes frames
// whether or not anything changed, and a redraw of a still screen is pure
// cost. A frame is drawn when its cells differ from the ones last drawn,
// when nothing has been drawn yet, or when the window lost its picture
// (exposed, resized, restored).
class redraw_filter {
public:
  // Whether the cells must be drawn; when so, they become the last drawn.
  bool try_take(const termel_t* cells);
  // The window must be drawn again whatever the next cells are.
  void invalidate() { m_valid = false; }
  bool valid() const { return m_valid; }
  // The cells last taken, which the host draws.
  const termel_t* drawn() const { return m_drawn; }

private:
  termel_t m_drawn[sim::screen_cells];
  bool m_valid = false;
};
