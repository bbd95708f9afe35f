// When a GL host draws a published frame: the window host and the web host
// decide alike, and neither needs a window to be tested.
#pragma once

#include <cstdint>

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

// Whether a GL_RENDERER string names a renderer that rasterises on the CPU
// (Mesa's llvmpipe, softpipe or swrast); null counts as hardware.
bool is_software_renderer(const char* gl_renderer);

// The frame cap on a software renderer: each redraw there costs tens of
// milliseconds of CPU, and the eye needs no more than one every 20 ms.
const unsigned c_software_frame_interval_ms = 20;
// The largest interval the environment may ask for.
const unsigned c_frame_interval_max_ms = 1000;

// The shortest time between two redraws, in milliseconds, 0 for none: the
// value of TESSEL_FRAME_INTERVAL_MS (env_value, null when unset) when it is
// a whole number up to c_frame_interval_max_ms, otherwise 20 on a software
// renderer and 0 on any other. *env_rejected tells whether a value was set
// but not taken.
unsigned frame_interval_ms(const char* gl_renderer, const char* env_value,
                           bool* env_rejected);

// Paces redraws to at most one per interval. The host asks before drawing
// and waits as long as it says; it keeps the frame pending meanwhile and
// then draws whatever is newest, so a burst of frames always ends with
// its last one on screen.
class frame_cap {
public:
  explicit frame_cap(unsigned interval_ms) : m_interval_ms(interval_ms) {}
  // Milliseconds from now_ms until the next redraw may start; 0: now.
  unsigned wait_ms(uint64_t now_ms) const;
  // A redraw started at now_ms.
  void drawn(uint64_t now_ms) {
    m_last_ms = now_ms;
    m_drawn_once = true;
  }

private:
  unsigned m_interval_ms;
  uint64_t m_last_ms = 0;
  bool m_drawn_once = false;
};
