// Drives a real reader window: a private Xvfb server, the reader started in
// a scratch folder on it, and a small X client that finds the window, reads
// its pixels, presses keys and asks it to close as a window manager would.
// Every wait polls with a deadline; every process started is stopped by its
// process id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "termviz.h"

typedef struct _XDisplay Display;

namespace tessel_window {

// Seconds on the monotonic clock.
double now_s();

// Polls done() every few milliseconds until it holds or timeout_s passes.
bool poll_until(const std::function<bool()>& done, double timeout_s);

// A child process with its own process id; killed and reaped when dropped.
class child_process {
public:
  child_process() = default;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process() { kill_and_reap(); }

  // Runs argv in dir with extra "NAME=value" environment entries, stderr to
  // stderr_path ("" keeps it). A descriptor listed in keep_fd stays open.
  bool try_start(const std::vector<std::string>& argv, const std::string& dir,
                 const std::vector<std::string>& env,
                 const std::string& stderr_path, int keep_fd = -1);
  bool running() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // Waits up to timeout_s for the process to end; stores its wait status.
  bool try_wait(double timeout_s, int* status);
  void kill_and_reap();

private:
  pid_t m_pid = -1;
};

// An Xvfb server on a display number it picks itself.
class xvfb_server {
public:
  // Starts the server, with extra command-line arguments, and waits until
  // it reports its display number. Its screen is 1280x1024 unless screen
  // ("WIDTHxHEIGHT") says otherwise.
  bool try_start(double timeout_s, std::string* error,
                 const std::vector<std::string>& extra_args = {},
                 const std::string& screen = "");
  const std::string& display() const { return m_display; }
  pid_t pid() const { return m_process.pid(); }

private:
  child_process m_process;
  std::string m_display;
};

struct rgb_image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb; // top row first

  const uint8_t* pixel(int x, int y) const {
    return &rgb[((size_t)y * width + x) * 3];
  }
};

// A connection to the X server acting for the test.
class x_client {
public:
  x_client() = default;
  x_client(const x_client&) = delete;
  x_client& operator=(const x_client&) = delete;
  ~x_client();

  bool try_open(const std::string& display);
  // The first top-level window with this exact title, or 0; under a
  // window manager, inside its frame.
  unsigned long find_window(const std::string& title);
  bool try_get_size(unsigned long window, int* width, int* height);
  // Where the window's top-left corner is on the screen.
  bool try_get_origin(unsigned long window, int* x, int* y);
  // Whether a window manager has taken over the screen's top-level windows.
  bool window_manager_running();
  bool try_capture(unsigned long window, rgb_image* image);
  // The part of the window width x height from (x, y), top-left origin.
  bool try_capture_part(unsigned long window, int x, int y, int width,
                        int height, rgb_image* image);
  // A WM_DELETE_WINDOW client message, the close request of a window
  // manager.
  bool try_request_close(unsigned long window);

private:
  Display* m_display = nullptr;
};

// The reader (or a stand-in built from its host) running on its own display.
class reader_session {
public:
  // Starts Xvfb (with a screen of that size, "" for 1280x1024; with a
  // window manager, which full screen needs, when asked), then the
  // executable with args in scratch_dir with SDL forced to X11 and the
  // extra "NAME=value" environment entries.
  bool try_start(const std::string& executable, const std::string& scratch_dir,
                 const std::vector<std::string>& env, std::string* error,
                 const std::vector<std::string>& args = {},
                 const std::string& screen = "", bool window_manager = false);
  // Waits for the window with the given title; 0 on timeout or when the
  // reader ends first.
  unsigned long wait_for_window(const std::string& title, double timeout_s);
  // Captures the window until accept() holds or timeout_s passes; the last
  // capture stays in *image either way. Gives up at once when the reader
  // ends, since its window can then never change.
  bool wait_for_picture(unsigned long window,
                        const std::function<bool(const rgb_image&)>& accept,
                        double timeout_s, rgb_image* image);
  // One real key press through the XTEST extension, a key or a chord ("q",
  // "shift+q", "Return", ...). One per call: the program keeps only the
  // newest key it has not read, so the caller waits for the effect of each
  // key before pressing the next.
  bool try_press_key(const std::string& key);
  // xdotool with these arguments on the session's display.
  bool try_xdotool(const std::vector<std::string>& args);
  bool try_request_close(unsigned long window) {
    return m_x.try_request_close(window);
  }
  bool try_wait_exit(double timeout_s, int* status);
  // Whether the reader has ended, and why ("" while it runs).
  bool reader_ended();
  std::string reader_end() const;
  bool reader_running() const { return m_reader.running(); }
  pid_t reader_pid() const { return m_reader.pid(); }
  pid_t xvfb_pid() const { return m_xvfb.pid(); }
  // The reader's standard error so far.
  std::string reader_log() const;
  x_client& x() { return m_x; }

private:
  xvfb_server m_xvfb;
  child_process m_window_manager;
  child_process m_reader;
  x_client m_x;
  std::string m_log_path;
  bool m_ended = false;
  int m_end_status = 0;
};

// Whether the window shows the 80x25 cells exactly as the renderer draws
// them: every picture pixel, read at its centre in the window, has the CPU
// rasteriser's colour, and the clear colour shows nowhere. On a mismatch
// *why names the first wrong pixel.
bool picture_shows_cells(const rgb_image& image, const termel_t* cells,
                         std::string* why);

// A rectangle of a captured image, its origin at the top-left corner.
struct image_rect {
  int x, y, width, height;
};

// The same for the picture scaled into picture_rect of the image, with
// nothing but black outside it, and crisp: every pixel inside has one of
// the 16 palette colours, as nearest filtering gives and blending would
// not.
bool picture_shows_cells_in(const rgb_image& image, const termel_t* cells,
                            const image_rect& picture_rect, std::string* why);

// The window manager reader_session starts for full screen.
const char c_window_manager[] = "/usr/bin/evilwm";

// A fresh, empty folder under the build tree's scratch area.
std::string make_scratch_dir(const std::string& name);

// Copies a file (an archive into a scratch folder); false on any failure.
bool try_copy_file(const std::string& from, const std::string& to);

// User plus system CPU seconds a process has used so far.
double cpu_seconds(pid_t pid);

} // namespace tessel_window
