// What the tyissue tests share: scratch folders, files read and written
// whole, a new issue to start from, and a reader's screen as text.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless_host.h"
#include "termviz.h"
#include "tyissue/issue_new.h"

namespace tyissue_test {

// A fresh folder, removed with the object.
class scratch_dir {
public:
  scratch_dir() {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/tyissue_XXXXXX";
    m_path = mkdtemp(&t[0]);
  }
  ~scratch_dir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  std::string operator/(const std::string& name) const {
    return m_path + "/" + name;
  }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

inline std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline std::vector<uint8_t> bytes_of(const std::string& path) {
  const std::string t = read_text(path);
  return std::vector<uint8_t>(t.begin(), t.end());
}
inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The screen's characters, a line of 80 to a row.
inline std::string screen_text(const headless_host::screen_t& cells) {
  std::string s;
  for (size_t i = 0; i < cells.size(); i++)
    s += (char)termel::character(cells[i]) + std::string(i % 80 == 79, '\n');
  return s;
}

} // namespace tyissue_test
