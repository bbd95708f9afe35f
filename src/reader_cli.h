// The reader's command line, on the tools' skeleton: the issue to open,
// the window's size or full screen. The issue is found and opened here,
// before any window, so that a missing issue, a folder or a FIFO is one
// clear line and exit 1 rather than a fatal error or a reader that waits
// for good; the program logic is then handed the open file under the one
// name it opens.
#pragma once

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
};

// The issue opened for the run.
struct issue {
  int m_fd = -1;
  std::string m_path; // as messages name it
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

// The issue for the operand (empty for none): the operand itself; else
// menu_config::c_issue_archive_name in the working folder; else the bundled
// issue of the executable at exe_path. Throws tool_error naming what was
// looked for.
issue open_issue(const std::string& operand, const std::string& exe_path);

// The reader's command line (args without the program name). --help and
// --version are answered on out; a usage error (exit 2) and a missing or
// unusable issue (exit 1) are reported on err. Returns the exit status;
// *run is set when the reader is to run with *opts and *found.
int parse(const std::vector<std::string>& args, const std::string& exe_path,
          std::ostream& out, std::ostream& err, options* opts, issue* found,
          bool* run);

} // namespace reader_cli
