// Measures the CPU time the host uses under Xvfb. Prints the reader's and
// the X server's share of one processor.
//
//   build/release/tests/window/window_cpu_probe [seconds]
//       the test pattern program left alone (nothing is redrawn), then
//       publishing 100 changed frames a second
//   build/release/tests/window/window_cpu_probe reader [seconds]
//       the reader on the fixture magazine: the intro's logo at rest, the
//       cover rising, the menu at rest, the quit prompt at rest
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/fixture_magazine.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

void measure(reader_session& session, const char* what, double seconds) {
  if (seconds <= 0)
    return;
  double t0 = now_s(), r0 = cpu_seconds(session.reader_pid()),
         x0 = cpu_seconds(session.xvfb_pid());
  usleep((useconds_t)(seconds * 1e6));
  double t = now_s() - t0;
  printf("%-22s reader %5.1f %%   Xvfb %5.1f %%\n", what,
         100 * (cpu_seconds(session.reader_pid()) - r0) / t,
         100 * (cpu_seconds(session.xvfb_pid()) - x0) / t);
}

// Starts executable in dir and waits for its window; 0 after saying why.
unsigned long start(reader_session& session, const char* executable,
                    const std::string& dir) {
  std::string error;
  if (!session.try_start(executable, dir, {}, &error)) {
    fprintf(stderr, "window_cpu_probe: %s\n", error.c_str());
    return 0;
  }
  unsigned long window = session.wait_for_window("Tessel", 30);
  if (!window)
    fprintf(stderr, "window_cpu_probe: no window\n");
  return window;
}

bool press(reader_session& session, const char* key) {
  if (session.try_press_key(key))
    return true;
  fprintf(stderr, "window_cpu_probe: xdotool failed\n");
  return false;
}

void close(reader_session& session, unsigned long window) {
  session.try_request_close(window);
  int status;
  session.try_wait_exit(5, &status);
}

// The reader's timeline from its window's appearance (the intro starts a
// few milliseconds before): logo faded in by 1 s, cover rising from 6.5 s
// to 9.5 s, then the menu.
int probe_reader(double seconds) {
  reader_session session;
  std::string error;
  std::string dir = make_scratch_dir("cpu_probe_reader");
  if (!tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error)) {
    fprintf(stderr, "window_cpu_probe: %s\n", error.c_str());
    return 1;
  }
  unsigned long window = start(session, TESSEL_READER, dir);
  if (!window)
    return 1;
  double t0 = now_s();
  auto sleep_until = [&](double t) {
    double left = t0 + t - now_s();
    if (left > 0)
      usleep((useconds_t)(left * 1e6));
  };
  sleep_until(1.5);
  measure(session, "intro logo at rest", std::min(seconds, 4.5));
  sleep_until(6.7);
  measure(session, "intro cover rising", 2.6);
  sleep_until(11.0);
  measure(session, "menu at rest", seconds);
  if (!press(session, "Escape"))
    return 1;
  usleep(1500000);
  measure(session, "quit prompt at rest", seconds);
  close(session, window);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "reader")
    return probe_reader(argc > 2 ? atof(argv[2]) : 5.0);
  double seconds = argc > 1 ? atof(argv[1]) : 5.0;
  reader_session session;
  unsigned long window =
      start(session, TESSEL_PATTERN, make_scratch_dir("cpu_probe"));
  if (!window)
    return 1;
  usleep(1000000); // past start-up
  measure(session, "idle (no redraws)", seconds);
  if (!press(session, "shift+r"))
    return 1;
  usleep(500000);
  measure(session, "100 redraws a second", seconds);
  close(session, window);
  return 0;
}
