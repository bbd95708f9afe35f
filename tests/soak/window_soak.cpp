// window_soak: the built reader in its real window under Xvfb, random keys
// sent from outside through xdotool, then closed as a window manager
// closes a window. It passes when the reader ran the whole time, ended with
// status 0 within two seconds of the close request, and wrote nothing to
// standard error but the lines a healthy run writes.
//
//   window_soak [--seconds N] [--seed N] ARCHIVE
//
// The keys are the reader's own, minus those that confirm a quit (Enter,
// y, q, x and their capitals): the prompt can open but the reader never
// ends before the close request.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "window_harness.h"

using namespace tessel_window;

namespace {

const char* const c_keys[] = {"Up",  "Down",  "Left", "Right", "Home",
                              "End", "Prior", "Next", "space", "Escape",
                              "n",   "N",     "Tab",  "a",     "F1"};
// A window manager waits about this long before it offers to kill.
const double c_close_timeout_s = 2.0;

// The lines a run that goes well writes: start-up, keys, shut-down, the
// archive's loading and the timer vector's hooking.
const char* const c_healthy_lines[] = {
    R"(APPLICATION: tessel 0\.1 loading\.\.\.)",
    R"(APPLICATION: tessel loaded -- enjoy!)",
    R"(APPLICATION: key pressed: [0-9A-F]+)",
    R"(APPLICATION: shutting down)",
    R"(APPLICATION: bye!)",
    R"(RESOURCE_MANAGER: allocated [0-9]+ pages into [0-9A-F]{4})",
    R"(RESOURCE_MANAGER: reading [0-9]+ bytes into \S+)",
    R"(TESSEL: getvect 0x[0-9A-F]{2}: \S+)",
    R"(TESSEL: setvect 0x[0-9A-F]{2}, \S+ \(overwrites \S+\))",
};

bool healthy(const std::string& line) {
  for (const char* pattern : c_healthy_lines)
    if (std::regex_match(line, std::regex(pattern)))
      return true;
  return false;
}

int fail(const std::string& why, reader_session* s = nullptr) {
  fprintf(stderr, "window_soak: %s\n", why.c_str());
  if (s)
    fprintf(stderr, "the reader's log:\n%s", s->reader_log().c_str());
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  uint64_t seed = 1;
  std::string archive;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if ((a == "--seconds" || a == "--seed") && i + 1 < argc) {
      if (a == "--seconds")
        seconds = atof(argv[++i]);
      else
        seed = strtoull(argv[++i], nullptr, 10);
    } else if (archive.empty() && a[0] != '-') {
      archive = a;
    } else {
      fprintf(stderr, "usage: window_soak [--seconds N] [--seed N] ARCHIVE\n");
      return 2;
    }
  }
  if (archive.empty() || seconds <= 0) {
    fprintf(stderr, "usage: window_soak [--seconds N] [--seed N] ARCHIVE\n");
    return 2;
  }

  const std::string dir = make_scratch_dir("window_soak");
  if (!try_copy_file(archive, dir + "/tessel.tya"))
    return fail("cannot copy " + archive);
  reader_session session;
  std::string error;
  // The soak is of the window and the keys: the bundled issue's music
  // plays on SDL's silent driver, whatever sound the machine has.
  if (!session.try_start(TESSEL_READER, dir,
                         {"ASAN_OPTIONS=detect_leaks=0", "LP_NUM_THREADS=2",
                          "SDL_AUDIODRIVER=dummy"},
                         &error))
    return fail(error);
  const unsigned long window = session.wait_for_window("Tessel", 60);
  if (!window)
    return fail("no window " + session.reader_end(), &session);

  std::mt19937_64 rng(seed);
  const size_t key_count = sizeof c_keys / sizeof c_keys[0];
  unsigned long presses = 0;
  const double end = now_s() + seconds;
  while (now_s() < end) {
    if (session.reader_ended())
      return fail("the reader ended under the keys: " + session.reader_end(),
                  &session);
    // A burst of keys a few milliseconds apart, then a pause.
    std::vector<std::string> args = {"key", "--delay",
                                     std::to_string(5 + rng() % 40)};
    const unsigned burst = 1 + (unsigned)(rng() % 8);
    for (unsigned k = 0; k < burst; k++)
      args.push_back(c_keys[rng() % key_count]);
    if (!session.try_xdotool(args))
      return fail("xdotool failed", &session);
    presses += burst;
    const unsigned pause_ms = rng() % 10 == 0 ? 1000 + (unsigned)(rng() % 2000)
                                              : (unsigned)(rng() % 400);
    usleep(pause_ms * 1000);
  }

  const double close_at = now_s();
  if (!session.try_request_close(window))
    return fail("cannot ask the window to close", &session);
  int status = -1;
  // The reader holds its last frame for a second before it ends.
  if (!session.try_wait_exit(c_close_timeout_s, &status))
    return fail("the reader did not end within 2 s of the close request",
                &session);
  const double took = now_s() - close_at;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("the reader ended with " + session.reader_end(), &session);

  std::istringstream log(session.reader_log());
  unsigned long lines = 0, keys_logged = 0;
  for (std::string line; std::getline(log, line); lines++) {
    if (!healthy(line))
      return fail("an unexpected line on standard error: " + line, &session);
    keys_logged += line.rfind("APPLICATION: key pressed: ", 0) == 0;
  }
  printf("window soak, seed %llu: %.0f s, %lu keys sent, %lu read by the "
         "reader, %lu lines on standard error, all expected; ended %.2f s "
         "after the close request with status 0\n",
         (unsigned long long)seed, seconds, presses, keys_logged, lines, took);
  return 0;
}
