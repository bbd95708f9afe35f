// What the tyissue tests share: scratch folders, files read and written
// whole, and a new issue to start from.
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
inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

} // namespace tyissue_test
