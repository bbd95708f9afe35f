#include "reader_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ostream>

#include "common/tool_cli.h"
#include "menu_config.h"
#include "tessel_sdl_gl.h"

namespace reader_cli {

namespace {

const char c_usage[] =
    "usage: tessel [ISSUE.tya] [--fullscreen] [--window WIDTHxHEIGHT]\n"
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
    "The picture keeps its 4:3 shape: on the whole screen it is scaled by\n"
    "whole multiples of 640x480 where that fills at least 80 % of it, else\n"
    "as large as fits, centred between black borders.\n";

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
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string current_folder() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string("the current folder") : cwd.string();
}

} // namespace

std::string bundled_issue_path(const std::string& exe_path) {
  if (exe_path.empty())
    return "";
  return (std::filesystem::path(exe_path).parent_path() / c_bundled_issue_dir /
          menu_config::c_issue_archive_name)
      .lexically_normal()
      .string();
}

bool try_parse_window_size(const std::string& text, int* width, int* height,
                           std::string* why) {
  const size_t x = text.find('x');
  const auto all_digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 5 &&
           s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (x == std::string::npos || !all_digits(text.substr(0, x)) ||
      !all_digits(text.substr(x + 1))) {
    *why = "--window takes WIDTHxHEIGHT, such as 1024x768, not '" + text + "'";
    return false;
  }
  const int w = std::stoi(text.substr(0, x)), h = std::stoi(text.substr(x + 1));
  if (w * 3 != h * 4) {
    *why = "--window " + text + " is not 4:3 (" + std::to_string(w) + "x" +
           std::to_string(w * 3 / 4) + " is, at that width)";
    return false;
  }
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
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = refused_kind(st.st_mode);
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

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
  return {fd, path};
}

int parse(const std::vector<std::string>& args, const std::string& exe_path,
          std::ostream& out, std::ostream& err, options* opts, issue* found,
          bool* run) {
  *run = false;
  const auto body = [&](tool_cli::tool_context&,
                        const tool_cli::command_line& line) {
    options parsed;
    parsed.m_fullscreen = line.has("--fullscreen");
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
  const tool_cli::tool_spec spec{
      "tessel",
      c_usage,
      {{nullptr, "--fullscreen", false}, {nullptr, "--window", true}},
      {{nullptr,
        "[ISSUE.tya]",
        0,
        1,
        {"--fullscreen", "--window"},
        body,
        "reads one issue"}}};
  return tool_cli::run_commands(spec, args, std::cin, out, err);
}

} // namespace reader_cli
