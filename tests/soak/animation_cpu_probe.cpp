// animation_cpu_probe ARCHIVE [READER...]: what the reader's animations
// cost on software OpenGL. Starts each reader in turn (by default the
// built one) under Xvfb on ARCHIVE, best the tall-rising extreme magazine,
// whose 136-row cover and goodbye picture rise for 19 s, and prints the
// whole reader process's CPU use, and the X server's, during each
// animation next to a still screen:
//   the intro's logo at rest, then the cover rising;
//   the menu at rest, then scrolling (Down and Up in turn);
//   a submenu at rest; its first article at rest, then the viewer sliding
//   out and in (Escape and Enter in turn); the submenu sliding in and out;
//   the outro's goodbye picture rising (next to the menu at rest).
// Several readers (builds before and after a change) in one run compare.
// Not a test: figures for people, each the mean over a few seconds.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "window_harness.h"

using namespace tessel_window;

namespace {

struct sample {
  double reader, xvfb; // per cent of one processor
};

// CPU use over seconds, while step() runs every period_s (if given).
sample measure(reader_session& s, double seconds,
               const std::function<void()>& step = nullptr,
               double period_s = 0) {
  const double t0 = now_s(), r0 = cpu_seconds(s.reader_pid()),
               x0 = cpu_seconds(s.xvfb_pid());
  while (now_s() - t0 < seconds) {
    if (step)
      step();
    usleep((useconds_t)((step ? period_s : 0.05) * 1e6));
  }
  const double t = now_s() - t0;
  return {100 * (cpu_seconds(s.reader_pid()) - r0) / t,
          100 * (cpu_seconds(s.xvfb_pid()) - x0) / t};
}

void print(const char* what, const sample& moving, const sample& still) {
  printf("%-26s reader %5.1f %% (still %5.1f %%, ratio %4.2f)   Xvfb %5.1f %% "
         "(still %5.1f %%)\n",
         what, moving.reader, still.reader,
         still.reader > 0 ? moving.reader / still.reader : 0.0, moving.xvfb,
         still.xvfb);
}

} // namespace

// The whole timeline on one reader; false after saying why.
bool probe(const std::string& reader, const std::string& archive) {
  const std::string dir = make_scratch_dir("animation_cpu_probe");
  if (!try_copy_file(archive, dir + "/tessel.tya")) {
    fprintf(stderr, "animation_cpu_probe: cannot copy %s\n", archive.c_str());
    return false;
  }
  reader_session s;
  std::string error;
  if (!s.try_start(reader, dir, {}, &error)) {
    fprintf(stderr, "animation_cpu_probe: %s\n", error.c_str());
    return false;
  }
  const unsigned long window = s.wait_for_window("Tessel", 30);
  if (!window) {
    fprintf(stderr, "animation_cpu_probe: no window\n%s",
            s.reader_log().c_str());
    return false;
  }
  const double t0 = now_s();
  auto until = [&](double t) {
    const double left = t0 + t - now_s();
    if (left > 0)
      usleep((useconds_t)(left * 1e6));
  };
  auto key = [&](const char* k) { s.try_xdotool({"key", k}); };

  // The logo has faded in by 1 s; a 136-row cover rises from 6.5 s to
  // 25.8 s.
  until(1.5);
  const sample logo = measure(s, 4.5);
  until(8.0);
  const sample cover = measure(s, 12.0);
  until(27.0);
  // Six seconds of two keys in turn, the first one first; whether the
  // last one pressed was the second.
  auto alternate = [&](const char* first, const char* second, double period_s,
                       bool* ended_on_second) {
    bool next_first = true;
    const sample moving = measure(
        s, 6.0,
        [&] {
          key(next_first ? first : second);
          next_first = !next_first;
        },
        period_s);
    if (ended_on_second)
      *ended_on_second = next_first;
    return moving;
  };
  const sample menu = measure(s, 4.0);
  const sample scroll = alternate("Down", "Up", 0.6, nullptr);
  until(now_s() - t0 + 1.0);
  key("Return");
  usleep(1000000);
  const sample section = measure(s, 4.0);
  // The section's first article, at rest, then the viewer sliding out and
  // in; back to the section after.
  key("Return");
  usleep(1000000);
  const sample article = measure(s, 4.0);
  bool in_viewer = false;
  const sample viewer_slide = alternate("Escape", "Return", 0.4, &in_viewer);
  if (in_viewer)
    key("Escape");
  usleep(1000000);
  const sample slide = alternate("Escape", "Return", 0.4, nullptr);
  usleep(1000000);
  key("Escape");
  usleep(1000000);
  key("Q");
  usleep(2000000);
  const sample outro = measure(s, 12.0);

  printf("%s\n", reader.c_str());
  print("intro cover rising", cover, logo);
  print("menu scrolling", scroll, menu);
  print("submenu sliding", slide, section);
  print("viewer sliding", viewer_slide, article);
  print("outro picture rising", outro, menu);
  int status = 0;
  s.try_request_close(window);
  s.try_wait_exit(5, &status);
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: animation_cpu_probe ARCHIVE [READER...]\n");
    return 2;
  }
  std::vector<std::string> readers(argv + 2, argv + argc);
  if (readers.empty())
    readers.push_back(TESSEL_READER);
  for (const std::string& reader : readers)
    if (!probe(reader, argv[1]))
      return 1;
  return 0;
}
