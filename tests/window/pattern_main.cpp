// The program logic of the renderer's test program, run on the program
// thread of the real host: it paints the test pattern and shows each key
// it reads until the window is closed. Shift+R (0x0052) instead starts
// publishing a frame every 10 ms, for measuring the host under load;
// Shift+B publishes a burst of frames. Given a tracker module's file, the
// host plays it as the reader plays an issue's music.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "application.h"
#include "keyboard.h"
#include "pattern_screen.h"
#include "tessel.h"
#include "tessel_sdl_gl.h"

using namespace tessel_window;

void tessel_pattern_main() {
  {
    std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
    paint_pattern(sim::dummy_screen);
  }
  sim::step_frame();
  int keys = 0;
  bool animating = false;
  int burst_frames = 0;
  auto next_frame = std::chrono::steady_clock::now();
  while (!application::s_quitting) {
    bool changed = false;
    while (keyboard::key_event_available()) {
      key_code_t key = keyboard::read_key_event();
      if (key == pattern_animate_key) {
        animating = true;
      } else if (key == pattern_burst_key) {
        for (int f = 0; f < pattern_burst_frames; f++) {
          {
            std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
            sim::dummy_screen[sim::screen_cells - 1] =
                pattern_burst_cell(burst_frames++);
          }
          sim::step_frame();
          usleep(1000);
        }
      } else if (key != 0 && keys < pattern_max_keys) {
        std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
        pattern_show_key(sim::dummy_screen, keys++, key);
        changed = true;
      }
    }
    if (animating && std::chrono::steady_clock::now() >= next_frame) {
      next_frame += std::chrono::milliseconds(10);
      std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
      sim::dummy_screen[sim::screen_cells - 1]++;
      changed = true;
    }
    if (changed)
      sim::step_frame();
    sim::step_idle();
  }
}

int main(int argc, char** argv) {
  host_window_options options;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    options.m_music.assign(std::istreambuf_iterator<char>(in), {});
  }
  return run_host(tessel_pattern_main, options);
}
