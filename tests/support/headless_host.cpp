// The headless host's frame-loop hooks: no window and no PIT thread. Time
// is emulated: each idle pass delivers the 5 ms the real host would sleep.
#include "tessel.h"

void sim::step_poll() {}

void sim::step_idle() { sim::advance_time_to(sim::now_ms + 5); }

void sim::step_animate(uint32_t) {}

void sim::step_frame() { sim::drawn_to_buf_seq++; }
