// The reader's executable: its command line, then the program logic in the
// SDL host's window with the issue the command line found.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "menu_config.h"
#include "music_player.h"
#include "reader_cli.h"
#include "tessel.h"
#include "tessel_sdl_gl.h"

namespace {

// The executable's own path, for the issue installed next to it; "" when
// the system cannot tell.
std::string executable_path() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || (size_t)n >= buffer.size())
    return "";
  return std::string(buffer.data(), (size_t)n);
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  reader_cli::options options;
  reader_cli::issue issue;
  bool run = false;
  const int status = reader_cli::parse(args, executable_path(), std::cout,
                                       std::cerr, &options, &issue, &run);
  if (!run)
    return status;
  if (const int refused = reader_cli::check_display(options, std::cerr))
    return refused;
  sim::provide_file(menu_config::c_issue_archive_name, issue.m_fd);
  host_window_options window;
  window.m_width = options.m_window_width;
  window.m_height = options.m_window_height;
  window.m_fullscreen = options.m_fullscreen;
  window.m_music = issue_music(issue.m_bytes);
  window.m_muted = options.m_mute;
  return run_host(tessel_main, window);
}
