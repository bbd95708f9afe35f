// The program logic of the renderer's test program, run on the program
// thread of the real host: it paints the test pattern and shows each key
// it reads until the window is closed.
#include "application.h"
#include "keyboard.h"
#include "pattern_screen.h"
#include "tessel.h"

using namespace tessel_window;

void tessel_pattern_main() {
  {
    std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
    for (int y = 0; y < 25; y++)
      for (int x = 0; x < 80; x++)
        sim::dummy_screen[y * 80 + x] = pattern_cell(x, y);
  }
  sim::step_frame();
  int keys = 0;
  while (!application::s_quitting) {
    bool changed = false;
    while (keyboard::key_event_available()) {
      key_code_t key = keyboard::read_key_event();
      if (key == 0 || keys == pattern_max_keys)
        continue;
      std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
      pattern_show_key(sim::dummy_screen, keys++, key);
      changed = true;
    }
    if (changed)
      sim::step_frame();
    sim::step_idle();
  }
}
