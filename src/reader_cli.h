// The reader's command line, on the tools' skeleton: the issue to open,
// the window's size or full screen. The issue is found, opened and checked
// here, before any window, so that a missing issue, a folder, a FIFO or a
// damaged file is one clear line and exit 1 rather than a fatal error or a
// reader that waits for good; the program logic is then handed the open
// file under the one name it opens. So is a run without a display, which
// SDL would otherwise spend invisibly on its offscreen driver.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace reader_cli {

// The folder of an installed reader's bundled issue, from the folder of the
// executable (any installation prefix works); the issue there has the name
// the reader looks for in the working folder.
const char c_bundled_issue_dir[] = "../share/tessel";

struct options {
  bool m_fullscreen = false;
  int m_window_width = 0; // 0: the default size
  int m_window_height = 0;
  bool m_mute = false; // start with the music off
};

// The issue opened for the run.
struct issue {
  int m_fd = -1;
  std::string m_path; // as messages name it
  // Its bytes as checked, for what the host takes from it (the music),
  // so that start-up reads the file once before the program does.
  std::vector<uint8_t> m_bytes;
};

// The bundled issue's path for the executable at exe_path.
std::string bundled_issue_path(const std::string& exe_path);

// Parses "WIDTHxHEIGHT", a size at 4:3 within the limits; false with the
// reason otherwise.
bool try_parse_window_size(const std::string& text, int* width, int* height,
                           std::string* why);

// Opens path for reading if it is a regular file, without waiting on a
// FIFO; -1 with the reason otherwise.
int try_open_issue(const std::string& path, std::string* why);

// Whether the open file at fd would load as the reader's archive: the
// loader's size limits (tyar::archive_size_max, the DOS memory budget) and
// the resource manager's own validation, tyar::check_layout, over the
// bytes as the loader reads them, which *bytes receives. false with the
// reason in a reader's words otherwise.
bool try_check_issue(int fd, std::vector<uint8_t>* bytes, std::string* why);

// The issue for the operand (empty for none): the operand itself; else
// menu_config::c_issue_archive_name in the working folder; else the bundled
// issue of the executable at exe_path. Throws tool_error naming what was
// looked for, or the file found and what keeps it from loading.
issue open_issue(const std::string& operand, const std::string& exe_path);

// The reader's command line (args without the program name). --help and
// --version are answered on out; a usage error (exit 2) and a missing or
// unusable issue (exit 1) are reported on err. Returns the exit status;
// *run is set when the reader is to run with *opts and *found.
int parse(const std::vector<std::string>& args, const std::string& exe_path,
          std::ostream& out, std::ostream& err, options* opts, issue* found,
          bool* run);

// The environment's say on the display, as getenv gives it (null: unset).
struct display_env {
  const char* m_display = nullptr;         // DISPLAY
  const char* m_wayland_display = nullptr; // WAYLAND_DISPLAY
  const char* m_video_driver = nullptr;    // SDL_VIDEODRIVER
};

// Whether there is a display to open the window on: DISPLAY or
// WAYLAND_DISPLAY set, or a video driver named in SDL_VIDEODRIVER, which
// is then SDL's to use as asked. false with the reason otherwise.
bool try_find_display(const display_env& env, std::string* why);

// Whether a window of width x height fits a usable screen area (0 for an
// unknown area, which anything fits); false with the reason, naming the
// largest window that fits, otherwise.
bool try_fit_window(int width, int height, int usable_width, int usable_height,
                    std::string* why);

// After parse, before the window: without a display, one line on err and
// exit 1; a window size asked for that does not fit the screen's usable
// area, a usage error (exit 2). Reads the environment, and asks SDL for
// the screen only when a size was given. 0 when the reader may run.
int check_display(const options& opts, std::ostream& err);

} // namespace reader_cli
