// The costliest frame of each screen: animation, paint of the merged dirty
// area and the copy to the text screen, on the fixture magazine and on the
// bundled issue (once scripts/build-magazine has built it). The goal is
// under 20 us a frame. Then the start-up, from tessel_main to the first
// frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "application.h"
#include "headless_host.h"
#include "support/app_session.h"
#include "support/scenario.h"

namespace {

// The program logs every key and every set-up; the benchmark's report
// should not drown in it.
struct quiet_stderr {
  int m_saved;
  quiet_stderr() : m_saved(dup(2)) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(null_fd);
  }
  ~quiet_stderr() {
    dup2(m_saved, 2);
    close(m_saved);
  }
};

const char* const c_bundled_dir = TESSEL_SOURCE_DIR "/build/magazine";

// The folder of the archive to run on ("" for the fixture), or false when
// the bundled issue is asked for and has not been built.
bool archive_dir(benchmark::State& state, bool bundled, std::string* out) {
  *out = "";
  if (!bundled)
    return true;
  *out = c_bundled_dir;
  if (access((*out + "/tessel.tya").c_str(), R_OK) == 0)
    return true;
  state.SkipWithError("no bundled issue: run scripts/build-magazine");
  return false;
}

// A key skips the intro; its end hands over to the menu, which selects its
// first entry and settles.
void to_menu_at_rest(tessel_test::app_session& s) {
  s.frame();
  s.press(c_key_space);
  s.frames(60);
}

// From one end of the menu to the other: for the first half second the old
// entry wipes out, the new one wipes in and the whole background scrolls.
void menu_scroll_and_two_wipes(benchmark::State& state, bool bundled) {
  std::string dir;
  if (!archive_dir(state, bundled, &dir))
    return;
  quiet_stderr quiet;
  tessel_test::app_session s(dir);
  to_menu_at_rest(s);
  bool at_end = false;
  int frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      at_end = !at_end;
      s.press(at_end ? c_key_end : c_key_home);
      // The new overlay starts to show after 150 ms.
      s.frames(16);
      state.ResumeTiming();
    }
    s.frame();
    frame = (frame + 1) % 28;
  }
}
BENCHMARK_CAPTURE(menu_scroll_and_two_wipes, fixture, false);
BENCHMARK_CAPTURE(menu_scroll_and_two_wipes, bundled, true);

// The prompt darkens the menu, which repaints the whole screen each frame.
void prompt_over_menu(benchmark::State& state, bool bundled) {
  std::string dir;
  if (!archive_dir(state, bundled, &dir))
    return;
  quiet_stderr quiet;
  tessel_test::app_session s(dir);
  to_menu_at_rest(s);
  s.press(c_key_escape);
  s.frame();
  for (auto _ : state)
    s.frame();
}
BENCHMARK_CAPTURE(prompt_over_menu, fixture, false);
BENCHMARK_CAPTURE(prompt_over_menu, bundled, true);

// Frames from a fresh start: each cycle sets the program up again (not
// timed), prepares it, then times frames of step_ms.
template <typename TPrepare>
void time_fresh_cycles(benchmark::State& state, bool bundled, TPrepare prepare,
                       int frames_per_cycle, anim_time_t step_ms) {
  std::string dir;
  if (!archive_dir(state, bundled, &dir))
    return;
  quiet_stderr quiet;
  std::unique_ptr<tessel_test::app_session> s;
  int frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      s.reset();
      s.reset(new tessel_test::app_session(dir));
      prepare(*s);
      state.ResumeTiming();
    }
    s->frame(step_ms);
    frame = (frame + 1) % frames_per_cycle;
  }
}

// The logo fading in over the captured start-up screen, one fade level a
// frame.
void intro_logo_fade(benchmark::State& state, bool bundled) {
  time_fresh_cycles(
      state, bundled, [](tessel_test::app_session& s) { s.frame(); }, 14, 70);
}
BENCHMARK_CAPTURE(intro_logo_fade, fixture, false);
BENCHMARK_CAPTURE(intro_logo_fade, bundled, true);

// The cover rising one row a frame over the captured screen and the logo,
// until its top edge reaches the top.
void intro_cover_rise(benchmark::State& state, bool bundled) {
  time_fresh_cycles(
      state, bundled,
      [](tessel_test::app_session& s) {
        s.frame();
        s.frames(65, 100);
      },
      25, 60);
}
BENCHMARK_CAPTURE(intro_cover_rise, fixture, false);
BENCHMARK_CAPTURE(intro_cover_rise, bundled, true);

// From the call of tessel_main to the first frame it publishes, on the
// headless host: the string pool, the timer, loading and checking the
// archive in the working folder, setting up the six screens with their
// pictures, and the first frame's paint and present.
void time_start_up(benchmark::State& state) {
  quiet_stderr quiet;
  typedef std::chrono::steady_clock clock;
  for (auto _ : state) {
    headless_host::session session;
    clock::time_point first;
    bool seen = false;
    session.on_frame([&](uint32_t, const headless_host::screen_t&) {
      if (seen)
        return;
      first = clock::now();
      seen = true;
      application::do_external_abort();
    });
    application::s_quitting = false;
    const clock::time_point start = clock::now();
    session.run(tessel_main);
    state.SetIterationTime(
        std::chrono::duration<double>(first - start).count());
  }
}

void start_up_to_first_frame(benchmark::State& state) {
  tessel_test::fixture_folder folder;
  time_start_up(state);
}
BENCHMARK(start_up_to_first_frame)->UseManualTime();

// The same on the bundled issue.
void start_up_on_the_bundled_issue(benchmark::State& state) {
  std::string dir;
  if (!archive_dir(state, true, &dir))
    return;
  tessel_test::working_folder folder(dir);
  time_start_up(state);
}
BENCHMARK(start_up_on_the_bundled_issue)->UseManualTime();

} // namespace
