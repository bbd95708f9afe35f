#include "common/tool_fs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/tool_error.h"
#include "common/tool_file_io.h"

namespace tool_fs {

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string real_or_empty(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".")
    return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string strip_extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path;
  return path.substr(0, dot);
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void make_dirs(const std::string& dir) {
  if (dir.empty() || is_dir(dir))
    return;
  make_dirs(parent_of(dir));
  if (mkdir(dir.c_str(), 0777) != 0 && !is_dir(dir))
    throw tool_cli::tool_error(dir, std::string("cannot make the folder: ") +
                                        strerror(errno));
}

void remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
          remove_tree(path + "/" + n);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

namespace {

void walk(const std::string& root, const std::string& rel,
          const std::set<std::string>& skip, std::vector<std::string>* out) {
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  if (!skip.empty() && skip.count(real_or_empty(dir)))
    return;
  DIR* d = opendir(dir.c_str());
  if (!d)
    return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string r = rel.empty() ? n : rel + "/" + n;
    const std::string full = root + "/" + r;
    if (is_dir(full))
      walk(root, r, skip, out);
    else if (is_file(full))
      out->push_back(r);
  }
}

} // namespace

std::vector<std::string> files_below(const std::string& root,
                                     const std::set<std::string>& skip) {
  std::vector<std::string> out;
  walk(root, "", skip, &out);
  return out;
}

bytes_t read_or_empty(const std::string& path) {
  bytes_t out;
  std::string why;
  if (is_file(path))
    tool_io::try_read_file(path, tool_io::c_input_size_max, &out, &why);
  return out;
}

} // namespace tool_fs
