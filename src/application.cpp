#include "application.h"

#include "tessel.h"

std::atomic<bool> application::s_quitting{false};

void application::do_external_abort() { s_quitting = true; }

// TEMPORARY stand-in until the program logic exists: shows the screen the
// host filled in and returns once the window is closed.
void tessel_main() {
  sim::step_frame();
  while (!application::s_quitting)
    sim::step_idle();
}
