/*
 * Runs a program under test on a private X display and compares what its window shows with an
 * expected text screen. A session first brings up Xvfb, then a window manager if asked, then its
 * own X connection, and starts the program last, because each step needs the display or state the
 * earlier ones set up. Waiting goes through one polling loop, which also stops early once the
 * program has ended. Captured pixels become RGB images that the picture checks compare with
 * rasterised cells. Failures come back as return values, some with a text saying why.
 */
#include "window_harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ibm_font.h"

extern char** environ;

namespace tessel_window {

// The monotonic clock does not jump when the system time is set, so deadlines computed from it
// stay correct.
double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// The condition is tested before the deadline, so a timeout of 0 still makes exactly one check.
// reader_ended() relies on this for its non-blocking look. The condition may also run once more
// after the deadline, following the last sleep.
bool poll_until(const std::function<bool()>& done, double timeout_s) {
  const double deadline = now_s() + timeout_s;
  for (;;) {
    if (done())
      return true;
    if (now_s() >= deadline)
      return false;
    usleep(10000);
  }
}

// ---------------------------------------------------------------------------
// child_process

bool child_process::try_start(const std::vector<std::string>& argv,
                              const std::string& dir,
                              const std::vector<std::string>& env,
                              const std::string& stderr_path, int keep_fd) {
  // One object owns at most one child, so starting again ends the previous one first instead of
  // losing its process id.
  kill_and_reap();
  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a forked child.
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    // The name keeps its '=', so "DISPLAY=:0" is compared as "DISPLAY=". An override "DISPLAY=:5"
    // replaces it, while an entry such as "DISPLAY_X=1" does not.
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& o : env)
      overridden |= o.compare(0, name.size(), name) == 0;
    if (!overridden)
      envs.push_back(entry);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  // execve takes arrays of mutable char pointers ended by a null. The pointers lead into the
  // strings of envs and argv_copy, so neither vector may change after this point.
  for (std::string& e : envs)
    envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& a : argv_copy)
    args.push_back(&a[0]);
  args.push_back(nullptr);

  int err_fd = -1;
  if (!stderr_path.empty()) {
    // Opened in the parent so that failure can be returned directly. O_CLOEXEC drops this
    // descriptor at exec, while the copy dup2 makes as descriptor 2 does not inherit the flag and
    // survives.
    err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0644);
    if (err_fd < 0)
      return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // From here the child may only exec or _exit. A plain exit would run the parent's exit
    // handlers and flush its buffered output a second time.
    if (!dir.empty() && chdir(dir.c_str()) != 0)
      _exit(126);
    if (err_fd >= 0)
      dup2(err_fd, 2);
    // Clears close-on-exec in the child's copy only. The parent's descriptor keeps the flag, so
    // children started later do not inherit it.
    if (keep_fd >= 0)
      fcntl(keep_fd, F_SETFD, 0);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails. try_start has already returned true in the parent by then,
    // so a missing program shows up later as exit status 127.
    _exit(127);
  }
  if (err_fd >= 0)
    close(err_fd);
  if (pid < 0)
    return false;
  m_pid = pid;
  return true;
}

// A wait status can be collected only once: after success m_pid is -1, and a further call returns
// false. Callers that need the status again must keep it, as reader_session does.
bool child_process::try_wait(double timeout_s, int* status) {
  if (m_pid <= 0)
    return false;
  bool ended = poll_until(
      [&] {
        // waitpid gives 0 while the child runs. An error other than an interruption means there is
        // nothing left to wait for, so it also counts as ended, with *status left unwritten.
        pid_t r = waitpid(m_pid, status, WNOHANG);
        return r == m_pid || (r < 0 && errno != EINTR);
      },
      timeout_s);
  if (ended)
    m_pid = -1;
  return ended;
}

void child_process::kill_and_reap() {
  if (m_pid <= 0)
    return;
  // The id cannot have passed to another process, because an ended child keeps it until it is
  // reaped and m_pid is reset on reaping. SIGKILL cannot be caught, so the blocking wait below
  // comes to an end.
  kill(m_pid, SIGKILL);
  int status;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

// ---------------------------------------------------------------------------
// xvfb_server

bool xvfb_server::try_start(double timeout_s, std::string* error,
                            const std::vector<std::string>& extra_args,
                            const std::string& screen) {
  // fds[0] is the reading end kept here, fds[1] the writing end handed to Xvfb by number. Both are
  // close-on-exec, and keep_fd lifts that for the writing end in the server alone.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  // Xvfb writes its display number to the descriptor once it accepts
  // connections.
  std::vector<std::string> argv = {
      "/usr/bin/Xvfb",
      "-displayfd",
      std::to_string(fds[1]),
      "-screen",
      "0",
      (screen.empty() ? "1280x1024" : screen) + "x24",
      "-nolisten",
      "tcp",
      "-noreset"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  bool started = m_process.try_start(argv, "", {}, "/dev/null", fds[1]);
  // The parent must drop its writing end: otherwise a server that dies early would never produce
  // end of file, and the read loop would wait out the whole timeout.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    *error = "cannot start /usr/bin/Xvfb";
    return false;
  }
  std::string number;
  const double deadline = now_s() + timeout_s;
  // The number may arrive in pieces, so only a newline marks it complete. Without one, "1" could
  // be taken for the start of "12".
  while (number.empty() || number.back() != '\n') {
    double left = deadline - now_s();
    pollfd p = {fds[0], POLLIN, 0};
    // Rounds up to whole milliseconds: 0.4 ms left becomes 1, not 0, so poll sleeps instead of
    // spinning just before the deadline.
    if (left <= 0 || poll(&p, 1, (int)(left * 1000) + 1) <= 0)
      break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0)
      break;
    number.append(buf, (size_t)n);
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    m_process.kill_and_reap();
    *error = "Xvfb did not report a display number";
    return false;
  }
  number.pop_back();
  // With "12\n" read, the display name becomes ":12".
  m_display = ":" + number;
  return true;
}

// ---------------------------------------------------------------------------
// x_client

namespace {
// A request on a window that went away must fail the call, not end the
// test process as Xlib's default handler would.
int s_last_x_error = 0;
// Xlib reports errors when it processes replies, not when a request is made. Callers therefore
// clear s_last_x_error, send the request, call XSync and only then look at it.
int note_x_error(Display*, XErrorEvent* e) {
  s_last_x_error = e->error_code;
  return 0;
}
} // namespace

x_client::~x_client() {
  if (m_display)
    XCloseDisplay(m_display);
}

bool x_client::try_open(const std::string& display) {
  // The handler applies to the whole process, not to one connection, so all x_client objects share
  // it and s_last_x_error.
  XSetErrorHandler(note_x_error);
  m_display = XOpenDisplay(display.c_str());
  return m_display != nullptr;
}

namespace {

// The first window with this title among window's children, down to depth
// levels below it.
Window find_titled(Display* display, Window window, const std::string& title,
                   int depth) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root_return, &parent, &children, &count))
    return 0;
  Window found = 0;
  // All windows of one level are compared before any is descended into, so a match nearer the root
  // wins.
  for (unsigned i = 0; i < count && !found; i++) {
    XTextProperty name;
    if (XGetWMName(display, children[i], &name) && name.value) {
      // The property is taken by its length, nitems, so the title must match in full, not just as
      // a prefix.
      if (std::string((const char*)name.value, name.nitems) == title)
        found = children[i];
      XFree(name.value);
    }
  }
  for (unsigned i = 0; i < count && !found && depth > 0; i++)
    found = find_titled(display, children[i], title, depth - 1);
  if (children)
    XFree(children);
  return found;
}

} // namespace

unsigned long x_client::find_window(const std::string& title) {
  // Depth 1 covers the root's children and their children, which is where a window sits once a
  // window manager has put it in a frame.
  return find_titled(m_display, DefaultRootWindow(m_display), title, 1);
}

bool x_client::window_manager_running() {
  XWindowAttributes a;
  // X lets only one client at a time select SubstructureRedirect on the root window, and window
  // managers do so to take control. Its presence in the combined masks therefore shows that one is
  // active.
  return XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &a) &&
         (a.all_event_masks & SubstructureRedirectMask) != 0;
}

bool x_client::try_get_size(unsigned long window, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(m_display, window, &a))
    return false;
  *width = a.width;
  *height = a.height;
  return true;
}

bool x_client::try_get_origin(unsigned long window, int* x, int* y) {
  Window child = 0;
  return XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display),
                               0, 0, x, y, &child) != 0;
}

bool x_client::try_capture(unsigned long window, rgb_image* image) {
  int width, height;
  return try_get_size(window, &width, &height) &&
         try_capture_part(window, 0, 0, width, height, image);
}

bool x_client::try_capture_part(unsigned long window, int left, int top,
                                int width, int height, rgb_image* image) {
  // Cleared first so that an error left by an earlier request does not fail this capture.
  s_last_x_error = 0;
  XImage* x = XGetImage(m_display, window, left, top, (unsigned)width,
                        (unsigned)height, AllPlanes, ZPixmap);
  XSync(m_display, False);
  if (!x || s_last_x_error) {
    if (x)
      XDestroyImage(x);
    return false;
  }
  // Counts the zero bits below a colour mask: 0xFF0000 gives 16, so pixel 0x123456 yields red
  // 0x12. A zero mask ends the loop at once and gives 0.
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      s++;
    }
    return s;
  };
  const int rs = shift(x->red_mask), gs = shift(x->green_mask),
            bs = shift(x->blue_mask);
  image->width = width;
  image->height = height;
  image->rgb.resize((size_t)width * height * 3);
  uint8_t* out = image->rgb.data();
  for (int y = 0; y < height; y++)
    for (int px = 0; px < width; px++) {
      unsigned long v = XGetPixel(x, px, y);
      *out++ = (uint8_t)((v & x->red_mask) >> rs);
      *out++ = (uint8_t)((v & x->green_mask) >> gs);
      *out++ = (uint8_t)((v & x->blue_mask) >> bs);
    }
  XDestroyImage(x);
  return true;
}

bool x_client::try_request_close(unsigned long window) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(m_display, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  s_last_x_error = 0;
  // With an empty event mask, X delivers the event to the client that created the window. The
  // result only tells that the message was sent; whether the program closes is learned from
  // try_wait_exit().
  Status sent = XSendEvent(m_display, window, False, NoEventMask, &e);
  XSync(m_display, False);
  return sent && !s_last_x_error;
}

// ---------------------------------------------------------------------------
// reader_session

bool reader_session::try_start(const std::string& executable,
                               const std::string& scratch_dir,
                               const std::vector<std::string>& env,
                               std::string* error,
                               const std::vector<std::string>& args,
                               const std::string& screen, bool window_manager) {
  // On any failure below, the processes already started stay with their members and are stopped
  // when the session is dropped.
  if (!m_xvfb.try_start(20.0, error, {}, screen))
    return false;
  // No borders, so that the reader's window is all there is to see; the
  // cursor font is the one font every X server has.
  if (window_manager &&
      !m_window_manager.try_start(
          {c_window_manager, "-bw", "0", "-fn", "cursor"}, scratch_dir,
          {"DISPLAY=" + m_xvfb.display()}, scratch_dir + "/wm.log")) {
    *error = std::string("cannot start ") + c_window_manager;
    return false;
  }
  if (!m_x.try_open(m_xvfb.display())) {
    *error = "cannot connect to " + m_xvfb.display();
    return false;
  }
  // Waits before the program starts, so its window is managed from the moment it appears. This
  // check needs the connection opened just above.
  if (window_manager &&
      !poll_until([&] { return m_x.window_manager_running(); }, 10.0)) {
    *error = std::string(c_window_manager) + " did not take over the screen";
    return false;
  }
  m_log_path = scratch_dir + "/stderr.log";
  // SDL would fall back to an offscreen driver without a usable display.
  std::vector<std::string> reader_env = {"DISPLAY=" + m_xvfb.display(),
                                         "SDL_VIDEODRIVER=x11"};
  reader_env.insert(reader_env.end(), env.begin(), env.end());
  std::vector<std::string> argv = {executable};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!m_reader.try_start(argv, scratch_dir, reader_env, m_log_path)) {
    *error = "cannot start " + executable;
    return false;
  }
  return true;
}

unsigned long reader_session::wait_for_window(const std::string& title,
                                              double timeout_s) {
  unsigned long window = 0;
  poll_until(
      [&] { return (window = m_x.find_window(title)) != 0 || reader_ended(); },
      timeout_s);
  return window;
}

bool reader_session::wait_for_picture(
    unsigned long window, const std::function<bool(const rgb_image&)>& accept,
    double timeout_s, rgb_image* image) {
  bool shown = false;
  poll_until(
      [&] {
        // Each round overwrites *image, and accept() sees only a capture that succeeded. The
        // capture comes before the check for an ended reader, so a matching last picture still
        // counts.
        shown = m_x.try_capture(window, image) && accept(*image);
        return shown || reader_ended();
      },
      timeout_s);
  return shown;
}

bool reader_session::reader_ended() {
  // Once seen, the end is latched together with its status, because the process can be reaped only
  // once. Before a start, running() is false and the answer stays false.
  if (!m_ended && m_reader.running())
    m_ended = m_reader.try_wait(0, &m_end_status);
  return m_ended;
}

std::string reader_session::reader_end() const {
  if (!m_ended)
    return "";
  char text[64];
  if (WIFEXITED(m_end_status))
    snprintf(text, sizeof text, "the reader exited with status %d",
             WEXITSTATUS(m_end_status));
  else if (WIFSIGNALED(m_end_status))
    snprintf(text, sizeof text, "the reader was ended by signal %d",
             WTERMSIG(m_end_status));
  else
    snprintf(text, sizeof text, "the reader ended, wait status %d",
             m_end_status);
  return text;
}

bool reader_session::try_wait_exit(double timeout_s, int* status) {
  // If an earlier poll already reaped the reader, its saved status is returned without waiting.
  // *status means something only when the result is true.
  if (!m_ended)
    m_ended = m_reader.try_wait(timeout_s, &m_end_status);
  *status = m_end_status;
  return m_ended;
}

bool reader_session::try_xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Being local, the object kills xdotool on return if it has not finished within the 20 seconds.
  child_process xdotool;
  int status = 0;
  return xdotool.try_start(argv, "", {"DISPLAY=" + m_xvfb.display()},
                           "/dev/null") &&
         xdotool.try_wait(20.0, &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool reader_session::try_press_key(const std::string& key) {
  return try_xdotool({"key", key});
}

bool picture_shows_cells(const rgb_image& image, const termel_t* cells,
                         std::string* why) {
  // The picture is taken to fill the whole image, so no black border is allowed here.
  if (!picture_shows_cells_in(image, cells, {0, 0, image.width, image.height},
                              why))
    return false;
  // The clear colour must never show through.
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const uint8_t* got = image.pixel(x, y);
      if (got[0] == 0xFF && got[1] == 0x00 && got[2] == 0xFF) {
        *why = "magenta at window (" + std::to_string(x) + ", " +
               std::to_string(y) + ")";
        return false;
      }
    }
  return true;
}

bool picture_shows_cells_in(const rgb_image& image, const termel_t* cells,
                            const image_rect& r, std::string* why) {
  const int w = 80 * ibm_font::char_cell_width_px;
  const int h = 25 * ibm_font::char_cell_height_px;
  // image.pixel() does no bounds check, so a rectangle reaching outside the image has to be turned
  // away before any pixel is read.
  if (r.x < 0 || r.y < 0 || r.x + r.width > image.width ||
      r.y + r.height > image.height) {
    *why = "the image is " + std::to_string(image.width) + "x" +
           std::to_string(image.height) + ", too small for the picture";
    return false;
  }
  std::vector<uint8_t> want((size_t)w * h * 3);
  ibm_font::rasterize_cells(cells, 80, 25, want.data());
  for (int py = 0; py < h; py++)
    for (int px = 0; px < w; px++) {
      // The window pixel under the centre of the picture pixel.
      int x = r.x + (int)((px + 0.5) * r.width / w);
      // In a rectangle twice as high as the picture, row 10 is read at 10.5 * 2 = 21 below r.y.
      // The last row's centre stays below r.height, so the sample never leaves the rectangle.
      int y = r.y + (int)((py + 0.5) * r.height / h);
      const uint8_t* got = image.pixel(x, y);
      const uint8_t* expected = &want[((size_t)py * w + px) * 3];
      if (memcmp(got, expected, 3) != 0) {
        char text[160];
        // The divisors 8 and 14 in this message must agree with the ibm_font cell size used for w
        // and h, or it names the wrong cell.
        snprintf(text, sizeof text,
                 "cell (%d, %d) pixel (%d, %d) at window (%d, %d): "
                 "%02X%02X%02X, expected %02X%02X%02X",
                 px / 8, py / 14, px % 8, py % 14, x, y, got[0], got[1], got[2],
                 expected[0], expected[1], expected[2]);
        *why = text;
        return false;
      }
    }
  // The first pass reads one window pixel per picture pixel. This one visits every pixel, catching
  // blended edges between the samples and anything drawn outside the rectangle.
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const uint8_t* got = image.pixel(x, y);
      const bool inside =
          x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      // Outside, only black fits. Inside, the pixel starts as unfit and the loop below looks for
      // it in the palette.
      bool fits = !inside ? got[0] == 0 && got[1] == 0 && got[2] == 0 : false;
      for (int i = 0; inside && i < ibm_font::palette_size && !fits; i++)
        fits = memcmp(got, ibm_font::palette_rgb[i], 3) == 0;
      if (!fits) {
        char text[120];
        snprintf(text, sizeof text, "%s at window (%d, %d): %02X%02X%02X",
                 inside ? "not a palette colour" : "not black", x, y, got[0],
                 got[1], got[2]);
        *why = text;
        return false;
      }
    }
  return true;
}

std::string reader_session::reader_log() const {
  std::ifstream in(m_log_path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string make_scratch_dir(const std::string& name) {
  std::filesystem::path dir =
      std::filesystem::path(TESSEL_BINARY_DIR) / "window_scratch" / name;
  // Removes what an earlier run left. Asking twice for the same name empties the folder the first
  // caller still uses.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

bool try_copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  // Closing flushes the buffer, so a failed last write shows in the stream state tested below. An
  // empty source also returns false, since inserting no characters sets the fail bit.
  out.close();
  return in && out;
}

double cpu_seconds(pid_t pid) {
  // The process must not have been reaped yet, as its stat entry is parsed without a fallback.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The fields after the command name, which may hold spaces: state is
  // field 3, utime and stime fields 14 and 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  // The last ')' ends the name even if the name contains one, and skipping two characters lands on
  // the state, hence counting from 3. Times are in clock ticks: 250 ticks at 100 a second give
  // 2.5.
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

} // namespace tessel_window
