/*
 * Turns the command line into an opened, checked issue and window settings, and tells beforehand
 * whether a window can be shown. parse hands run_commands a body that reads the options and calls
 * open_issue, which picks a path, opens it through try_open_issue and has try_check_issue read and
 * check the whole file. The try_ functions leave the reason for a failure in *why, and their
 * callers turn it into an exception or a printed line. check_display works on the options parse
 * filled in, so it comes after parse.
 */
#include "reader_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ostream>

#include "common/tool_cli.h"
#include "memory.h"
#include "menu_config.h"
#include "tessel_sdl_gl.h"
#include "tyar.h"

namespace reader_cli {

namespace {

// The options, the 4:3 rule and the exit code for an oversized window are repeated here in words;
// a change to parse, try_parse_window_size or check_display has to be made in this text too.
const char c_usage[] =
    "usage: tessel [ISSUE.tya] [--fullscreen] [--window WIDTHxHEIGHT]\n"
    "              [--mute]\n"
    "       tessel --help | --version\n"
    "Reads an issue of the magazine, 80x25 text cells in a window.\n"
    "\n"
    "ISSUE.tya: the issue to open. Without it, tessel.tya in the current\n"
    "  folder, else the issue installed with the reader\n"
    "  (PREFIX/share/tessel/tessel.tya, next to PREFIX/bin/tessel).\n"
    "--fullscreen: start on the whole screen. F11 or Alt+Enter switches\n"
    "  between the whole screen and the window at any time.\n"
    "--window WIDTHxHEIGHT: the window's size, at 4:3 (1024x768, say).\n"
    "  Without it 1280x960, or the largest 4:3 size the screen holds.\n"
    "  A size larger than the screen's usable area is refused (exit 2),\n"
    "  naming the largest that fits.\n"
    "--mute: start without sound. M turns an issue's music off and on at\n"
    "  any time; an issue without music, or a machine without sound, is\n"
    "  silent.\n"
    "The picture keeps its 4:3 shape: on the whole screen it is scaled by\n"
    "whole multiples of 640x480 where that fills at least 80 % of it, else\n"
    "as large as fits, centred between black borders.\n";

// Takes the error number by value, so errno is read at the call, before building the string can
// change it.
std::string system_reason(const char* what, int e) {
  return std::string(what) + ": " + strerror(e);
}

// Why a file of this kind cannot be an issue.
std::string refused_kind(mode_t mode) {
  if (S_ISDIR(mode))
    return "is a folder, not an issue file";
  if (S_ISFIFO(mode))
    return "is a FIFO, not an issue file: the reader reads regular files "
           "only";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "is a device, not an issue file";
  if (S_ISSOCK(mode))
    return "is a socket, not an issue file";
  return "is not a regular file";
}

// Whether anything, even a dangling link, has this name: then it is the
// file meant, and what is wrong with it is reported against it.
bool name_taken(const std::string& path) {
  struct stat st;
  // Errors other than ENOENT count as taken: if a folder may not be searched, open_issue stops at
  // that name and reports it instead of quietly going on to the installed issue.
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// What the resource manager's validation found, said for a reader, who
// sees a file that is damaged, cut short or no issue at all.
std::string fault_in_words(tyar::fault_t fault,
                           const std::vector<unsigned char>& bytes) {
  const auto cut_short = [](const char* where) {
    return std::string("not a complete Tessel issue (the file ends ") + where +
           ": damaged or cut short)";
  };
  const char* c_not_an_issue =
      "not a Tessel issue (it does not begin as an issue file does)";
  // The faults that mean a file ends too early get their own wording; the rest fall to the
  // default, which quotes the archive code's message. The empty test has to precede memcmp, since
  // an empty vector may have no data pointer. Only the bytes present are compared: a 2-byte file
  // holding the first two bytes of the magic is reported as cut short, not as something else.
  switch (fault) {
  case tyar::fault_smaller_than_header:
    if (bytes.empty())
      return "an empty file, not a Tessel issue";
    // The start of a header is the start of an issue cut short.
    if (memcmp(bytes.data(), tyar::header_magic_v0,
               std::min(bytes.size(), sizeof tyar::header_magic_v0)) != 0)
      return c_not_an_issue;
    return cut_short("within its header");
  case tyar::fault_bad_magic:
    return c_not_an_issue;
  case tyar::fault_toc_not_within_file:
    return cut_short("before its table of contents");
  case tyar::fault_hash_not_within_file:
    return cut_short("before its index of names");
  case tyar::fault_data_not_within_file:
    return cut_short("before its data");
  default:
    return std::string("a damaged Tessel issue (") +
           tyar::fault_message(fault) + ")";
  }
}

// Used only inside an error message, so it takes the overload that does not throw and falls back
// to plain words when the folder cannot be told.
std::string current_folder() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string("the current folder") : cwd.string();
}

} // namespace

// Works on the text of the path alone, without looking at the disk: /usr/bin/tessel gives
// /usr/share/tessel/tessel.tya whether or not that exists. An empty exe_path gives an empty
// result, which open_issue takes as no installed issue to look for or to mention.
std::string bundled_issue_path(const std::string& exe_path) {
  if (exe_path.empty())
    return "";
  return (std::filesystem::path(exe_path).parent_path() / c_bundled_issue_dir /
          menu_config::c_issue_archive_name)
      .lexically_normal()
      .string();
}

// Writes *width and *height only on success; on failure only *why changes.
bool try_parse_window_size(const std::string& text, int* width, int* height,
                           std::string* why) {
  const size_t x = text.find('x');
  const auto all_digits = [](const std::string& s) {
    // Five digits at most keep std::stoi from throwing and the products of the 4:3 test small
    // (99999 * 4 = 399996). Signs, spaces and a second x fail here as well.
    return !s.empty() && s.size() <= 5 &&
           s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (x == std::string::npos || !all_digits(text.substr(0, x)) ||
      !all_digits(text.substr(x + 1))) {
    *why = "--window takes WIDTHxHEIGHT, such as 1024x768, not '" + text + "'";
    return false;
  }
  const int w = std::stoi(text.substr(0, x)), h = std::stoi(text.substr(x + 1));
  // Compared by multiplying, so no rounding hides a wrong shape: 1024x768 gives 3072 on both
  // sides, while 1024x767 gives 3072 against 3068.
  if (w * 3 != h * 4) {
    *why = "--window " + text + " is not 4:3 (" + std::to_string(w) + "x" +
           std::to_string(w * 3 / 4) + " is, at that width)";
    return false;
  }
  // The height needs no range test of its own, because the shape test above has tied it to the
  // width.
  if (w < c_window_width_min || w > c_window_width_max) {
    *why = "--window " + text + " is not between " +
           std::to_string(c_window_width_min) + "x" +
           std::to_string(c_window_width_min * 3 / 4) + " and " +
           std::to_string(c_window_width_max) + "x" +
           std::to_string(c_window_width_max * 3 / 4);
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

// Returns a descriptor the caller must close, or -1 with the reason in *why. stat follows links,
// so a dangling link that name_taken accepted is reported here as a file that cannot be opened.
int try_open_issue(const std::string& path, std::string* why) {
  // Refused by kind before opening, since opening a device can have
  // effects of its own; without O_NONBLOCK a FIFO swapped in meanwhile
  // would wait for a writer that may never come.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = system_reason("cannot open", errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = refused_kind(st.st_mode);
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = system_reason("cannot open", errno);
    return -1;
  }
  // The name may have come to mean another file since stat, so the kind is tested again on the
  // descriptor, which stays with the file it opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = refused_kind(st.st_mode);
    close(fd);
    return -1;
  }
  // O_NONBLOCK was needed only for the open itself; whoever reads from the descriptor later gets
  // ordinary blocking reads.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Fills *out with the whole file and checks its layout. The descriptor stays open on success and
// on failure; closing it is up to the caller.
bool try_check_issue(int fd, std::vector<uint8_t>* out, std::string* why) {
  // Sized as the loader sizes it, by seeking to the end: a file under /proc
  // tells no size, and one whose size is 0 is empty to the loader whatever
  // a read would give.
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end >= 0 && lseek(fd, 0, SEEK_SET) != 0) {
    *why = system_reason("cannot read", errno);
    return false;
  }
  // When the first seek failed, the test above skipped the second one, so errno still belongs to
  // the first.
  if (end < 0) {
    *why = "not an issue file (its size cannot be told: " +
           std::string(strerror(errno)) + ")";
    return false;
  }
  // The loader refuses what it may not hold before it reads a byte; the
  // one block it reads into is whole paragraphs of the DOS memory.
  const uint64_t held = ((uint64_t)end + 15) / 16 * 16;
  // A file of 17 bytes is held as 32, so one just under the budget can still be refused. Passing
  // this test also keeps the size within the 32 bits that check_layout is given below.
  if ((uint64_t)end > tyar::archive_size_max || held > sim::dos_memory_budget) {
    *why = tool_cli::format("too large for a Tessel issue (%llu bytes: the "
                            "reader holds at most %u)",
                            (unsigned long long)end, sim::dos_memory_budget);
    return false;
  }
  std::vector<uint8_t>& bytes = *out;
  bytes.assign((size_t)end, 0);
  // pread may return less than asked, so the loop goes on from what it has; an interrupted call is
  // repeated. It leaves the file offset at 0, where the seek above put it. An empty file skips the
  // loop and is left to check_layout.
  for (size_t got = 0; got < bytes.size();) {
    const ssize_t n =
        pread(fd, bytes.data() + got, bytes.size() - got, (off_t)got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *why = system_reason("cannot read", errno);
      return false;
    }
    if (n == 0) {
      *why = "cannot be read whole: it ends before the size it gives";
      return false;
    }
    got += (size_t)n;
  }
  tyar::layout layout;
  const tyar::fault_t fault =
      tyar::check_layout(bytes.data(), (uint32_t)bytes.size(), &layout);
  if (fault == tyar::fault_none)
    return true;
  *why = fault_in_words(fault, bytes);
  return false;
}

// The operand comes first, then the current folder, then the installed issue. The first name taken
// is final: if it cannot be opened or fails the check, the error names it and the later places are
// not tried.
issue open_issue(const std::string& operand, const std::string& exe_path) {
  const std::string bundled = bundled_issue_path(exe_path);
  std::string path = operand;
  if (path.empty() && name_taken(menu_config::c_issue_archive_name))
    path = menu_config::c_issue_archive_name;
  if (path.empty() && !bundled.empty() && name_taken(bundled))
    path = bundled;
  if (path.empty())
    throw tool_cli::tool_error(
        "", std::string("no issue to open: no ") +
                menu_config::c_issue_archive_name + " in " + current_folder() +
                (bundled.empty() ? std::string()
                                 : ", and none installed at " + bundled) +
                "; name one: tessel ISSUE.tya");
  std::string why;
  const int fd = try_open_issue(path, &why);
  if (fd < 0)
    throw tool_cli::tool_error(path, why);
  std::vector<uint8_t> bytes;
  // Until the return below, this function owns the descriptor, so it closes it before throwing;
  // after that it belongs to the issue returned.
  if (!try_check_issue(fd, &bytes, &why)) {
    close(fd);
    throw tool_cli::tool_error(path, why);
  }
  return {fd, path, std::move(bytes)};
}

// *run turns true only when the body has reached its end, so it, and not a result of 0, tells the
// caller that *found and *opts are filled in.
int parse(const std::vector<std::string>& args, const std::string& exe_path,
          std::ostream& out, std::ostream& err, options* opts, issue* found,
          bool* run) {
  *run = false;
  const auto body = [&](tool_cli::tool_context&,
                        const tool_cli::command_line& line) {
    // Options are gathered in a local and the window size is parsed before the issue is opened, so
    // a bad size throws while no descriptor is open and *opts is still untouched.
    options parsed;
    parsed.m_fullscreen = line.has("--fullscreen");
    parsed.m_mute = line.has("--mute");
    if (const std::string* size = line.value("--window")) {
      std::string why;
      if (!try_parse_window_size(*size, &parsed.m_window_width,
                                 &parsed.m_window_height, &why))
        throw tool_cli::usage_error{why};
    }
    *found =
        open_issue(line.m_operands.empty() ? "" : line.m_operands[0], exe_path);
    *opts = parsed;
    *run = true;
    return 0;
  };
  const tool_cli::tool_spec spec{"tessel",
                                 c_usage,
                                 {{nullptr, "--fullscreen", false},
                                  {nullptr, "--window", true},
                                  {nullptr, "--mute", false}},
                                 {{nullptr,
                                   "[ISSUE.tya]",
                                   0,
                                   1,
                                   {"--fullscreen", "--window", "--mute"},
                                   body,
                                   "reads one issue"}}};
  return tool_cli::run_commands(spec, args, std::cin, out, err);
}

// One variable of the three is enough, and one that is set but empty counts as not set. Nothing is
// contacted: a display that is named but does not answer passes here.
bool try_find_display(const display_env& env, std::string* why) {
  const auto given = [](const char* value) { return value && *value; };
  if (given(env.m_display) || given(env.m_wayland_display) ||
      given(env.m_video_driver))
    return true;
  *why = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are "
         "not set): start tessel in a desktop session or with ssh -X, or "
         "name a video driver in SDL_VIDEODRIVER";
  return false;
}

bool try_fit_window(int width, int height, int usable_width, int usable_height,
                    std::string* why) {
  // A usable size of 0 means the screen is unknown, and then any window passes. A window exactly
  // as large as the usable area fits; one too large in either direction is refused.
  if (usable_width <= 0 || usable_height <= 0 ||
      (width <= usable_width && height <= usable_height))
    return true;
  int w = 0, h = 0;
  largest_window_size(usable_width, usable_height, &w, &h);
  *why = tool_cli::format("--window %dx%d is larger than the screen's usable "
                          "area, %dx%d: the largest 4:3 window that fits is "
                          "%dx%d",
                          width, height, usable_width, usable_height, w, h);
  return false;
}

// Returns 0 to go on, 1 when there is no display and 2 when the requested window is too large,
// having written the reason to err.
int check_display(const options& opts, std::ostream& err) {
  const display_env env{getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"),
                        getenv("SDL_VIDEODRIVER")};
  std::string why;
  if (!try_find_display(env, &why)) {
    err << "tessel: " << why << "\n";
    return 1;
  }
  // A width of 0 or less stands for no --window given.
  if (opts.m_window_width <= 0)
    return 0;
  // Only a size given costs this look at the screen before the host's own
  // start. Where SDL cannot start, the host says so itself; the offscreen
  // and dummy drivers have no screen to fit.
  SDL_Rect usable{0, 0, 0, 0};
  // If SDL does not start, usable stays all zero and try_fit_window lets the size pass.
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy" ||
        SDL_GetDisplayUsableBounds(0, &usable) != 0)
      usable = {0, 0, 0, 0};
    SDL_Quit();
  }
  if (!try_fit_window(opts.m_window_width, opts.m_window_height, usable.w,
                      usable.h, &why)) {
    err << "tessel: " << why << "\nTry 'tessel --help'.\n";
    return 2;
  }
  return 0;
}

} // namespace reader_cli
