// Measures the CPU time the host uses under Xvfb: the test pattern program
// left alone (nothing is redrawn), then publishing 100 frames a second.
// Prints the reader's and the X server's share of one processor.
//
//   build/release/tests/window/window_cpu_probe [seconds]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "window_harness.h"

using namespace tessel_window;

namespace {

// User plus system CPU seconds of a process so far.
double cpu_s(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; i++) {
    if (i == 14)
      utime = std::stoull(f);
    if (i == 15)
      stime = std::stoull(f);
  }
  return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

void measure(reader_session& session, const char* what, double seconds) {
  double t0 = now_s(), r0 = cpu_s(session.reader_pid()),
         x0 = cpu_s(session.xvfb_pid());
  usleep((useconds_t)(seconds * 1e6));
  double t = now_s() - t0;
  printf("%-22s reader %5.1f %%   Xvfb %5.1f %%\n", what,
         100 * (cpu_s(session.reader_pid()) - r0) / t,
         100 * (cpu_s(session.xvfb_pid()) - x0) / t);
}

} // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 5.0;
  reader_session session;
  std::string error;
  if (!session.try_start(TESSEL_PATTERN, make_scratch_dir("cpu_probe"), {},
                         &error)) {
    fprintf(stderr, "window_cpu_probe: %s\n", error.c_str());
    return 1;
  }
  unsigned long window = session.wait_for_window("Tessel", 30);
  if (!window) {
    fprintf(stderr, "window_cpu_probe: no window\n");
    return 1;
  }
  usleep(1000000); // past start-up
  measure(session, "idle (no redraws)", seconds);
  if (!session.try_press_key("shift+r")) {
    fprintf(stderr, "window_cpu_probe: xdotool failed\n");
    return 1;
  }
  usleep(500000);
  measure(session, "100 redraws a second", seconds);
  session.try_request_close(window);
  int status;
  session.try_wait_exit(5, &status);
  return 0;
}
