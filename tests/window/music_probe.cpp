// Measures what the issue's music costs the reader under Xvfb, with SDL's
// disk audio driver standing in for a sound card. Not a test: it prints.
//
//   build/release/tests/window/music_probe cpu [seconds] [rounds]
//       the reader at rest on the fixture magazine's menu without music and
//       with it, in turns: each one's share of a processor
//   build/release/tests/window/music_probe soak [seconds] [busy threads]
//       the reader playing music under load (busy threads on other cores,
//       a key every 200 ms moving the menu's highlight) for that long
//       (600 s by default), then the host's report: seconds of music played
//       against the program's, the lead range, the buffers that came late
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "issue_music.h"
#include "music_player.h"
#include "support/fixture_magazine.h"
#include "tracker_module.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

void sleep_s(double s) {
  if (s > 0)
    usleep((useconds_t)(s * 1e6));
}

// The reader on the fixture magazine, with music when given, its samples
// written to audio_file; waits for its window. 0 after saying why.
unsigned long start(reader_session& session, const std::string& dir,
                    const std::vector<uint8_t>& music,
                    const std::string& audio_file,
                    const std::vector<std::string>& env = {}) {
  std::string error;
  std::vector<tyar_tool::resource> extra;
  if (!music.empty())
    extra.push_back({tracker_module::c_music_resource, music});
  if (!tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error,
                                              extra)) {
    fprintf(stderr, "music_probe: %s\n", error.c_str());
    return 0;
  }
  std::vector<std::string> all = {"SDL_AUDIODRIVER=disk",
                                  "SDL_DISKAUDIOFILE=" + audio_file};
  all.insert(all.end(), env.begin(), env.end());
  if (!session.try_start(TESSEL_READER, dir, all, &error)) {
    fprintf(stderr, "music_probe: %s\n", error.c_str());
    return 0;
  }
  const unsigned long window = session.wait_for_window("Tessel", 30);
  if (!window)
    fprintf(stderr, "music_probe: no window\n%s", session.reader_log().c_str());
  return window;
}

int no_module() {
  fprintf(stderr, "music_probe: make_music.py wrote no module\n");
  return 1;
}

bool end(reader_session& session, unsigned long window) {
  int status = -1;
  return session.try_request_close(window) &&
         session.try_wait_exit(10, &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The reader's share of a processor, in per cent, over seconds spent at
// rest on the menu (the intro skipped).
double menu_at_rest_cpu(const std::string& dir,
                        const std::vector<uint8_t>& music, double seconds) {
  reader_session session;
  const unsigned long window = start(session, dir, music, "/dev/null");
  if (!window)
    return -1;
  sleep_s(1.5);
  session.try_press_key("space");
  sleep_s(2.0); // the menu's highlight has come to rest
  const double t0 = now_s(), c0 = cpu_seconds(session.reader_pid());
  sleep_s(seconds);
  const double share =
      100 * (cpu_seconds(session.reader_pid()) - c0) / (now_s() - t0);
  end(session, window);
  return share;
}

int probe_cpu(double seconds, int rounds) {
  const std::string dir = make_scratch_dir("music_probe_cpu");
  const std::vector<uint8_t> music = make_issue_music(dir);
  if (music.empty())
    return no_module();
  std::vector<double> without, with;
  for (int r = 0; r < rounds; r++) {
    without.push_back(menu_at_rest_cpu(dir, {}, seconds));
    with.push_back(menu_at_rest_cpu(dir, music, seconds));
    printf("round %d: menu at rest %5.2f %% without music, %5.2f %% with\n",
           r + 1, without.back(), with.back());
    if (without.back() < 0 || with.back() < 0)
      return 1;
  }
  std::sort(without.begin(), without.end());
  std::sort(with.begin(), with.end());
  const double a = without[without.size() / 2], b = with[with.size() / 2];
  printf("median: %.2f %% without music, %.2f %% with: the music adds "
         "%.2f %% of a core\n",
         a, b, b - a);
  return 0;
}

int probe_soak(double seconds, int busy) {
  const std::string dir = make_scratch_dir("music_probe_soak");
  const std::vector<uint8_t> music = make_issue_music(dir);
  if (music.empty())
    return no_module();
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int i = 0; i < busy; i++)
    load.emplace_back([&] {
      volatile uint64_t n = 0;
      while (!stop.load(std::memory_order_relaxed))
        n = n + 1;
    });
  // The samples go to a file, whose growth gives the driver's own pace.
  const std::string audio = dir + "/audio.raw";
  reader_session session;
  const unsigned long window =
      start(session, dir, music, audio, {"TESSEL_MUSIC_REPORT=1"});
  bool ok = window != 0;
  const auto frames_written = [&] {
    struct stat st;
    return stat(audio.c_str(), &st) == 0 ? (double)st.st_size / 8 : 0.0;
  };
  if (ok) {
    sleep_s(1.5);
    ok = session.try_press_key("space");
    sleep_s(1.0);
  }
  const double t0 = now_s(), f0 = frames_written();
  for (int i = 0; ok && now_s() - t0 < seconds; i++) {
    // Down and up again: the highlight moves, the menu is redrawn.
    ok = session.try_press_key(i % 2 ? "Up" : "Down") &&
         session.reader_running();
    sleep_s(0.2);
  }
  const double t1 = now_s(), f1 = frames_written();
  ok = ok && end(session, window);
  stop = true;
  for (std::thread& t : load)
    t.join();
  const std::string log = session.reader_log();
  unlink(audio.c_str());
  if (!ok) {
    fprintf(stderr, "music_probe: the reader failed\n%s", log.c_str());
    return 1;
  }
  printf("%.0f s under load (%d busy threads); the disk driver took %.1f "
         "frames a second (the music's rate: %d)\n",
         t1 - t0, busy, (f1 - f0) / (t1 - t0), c_music_rate);
  const size_t at = log.find("TESSEL: music: ");
  if (at == std::string::npos) {
    fprintf(stderr, "music_probe: no report from the host\n%s", log.c_str());
    return 1;
  }
  const std::string report = log.substr(at, log.find('\n', at) - at);
  printf("%s\n", report.c_str());
  // What the driver's pace alone puts between the music and the program;
  // the rest is the host's.
  double played = 0, program = 0, first = 0, last = 0;
  if (sscanf(report.c_str(),
             "TESSEL: music: %lf s played over %lf s of the program's "
             "frames, ahead of them by %lf ms at the first, %lf ms at the last",
             &played, &program, &first, &last) == 4) {
    const double paced = ((f1 - f0) / (t1 - t0) / c_music_rate - 1) * program;
    printf("the driver's pace accounts for %.1f ms of the %.1f ms the music "
           "gained; %.1f ms is left over\n",
           1000 * paced, last - first, last - first - 1000 * paced);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "cpu")
    return probe_cpu(argc > 2 ? atof(argv[2]) : 10.0,
                     argc > 3 ? atoi(argv[3]) : 3);
  if (what == "soak")
    return probe_soak(argc > 2 ? atof(argv[2]) : 600.0,
                      argc > 3 ? atoi(argv[3]) : 4);
  fprintf(stderr, "usage: music_probe cpu [seconds] [rounds]\n"
                  "       music_probe soak [seconds] [busy threads]\n");
  return 2;
}
