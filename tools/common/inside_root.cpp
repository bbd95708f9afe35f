#include "common/inside_root.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace tool_paths {

namespace {

// The path's parts without "." and empty ones, ".." taken back where it
// can be; a ".." left at the front climbs above where the path started.
std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == ".." && !out.empty() && out.back() != "..")
      out.pop_back();
    else if (!part.empty() && part != ".")
      out.push_back(part);
    start = slash + 1;
  }
  return out;
}

bool real_path(const std::string& path, std::string* out) {
  char real[PATH_MAX];
  if (!realpath(path.empty() ? "." : path.c_str(), real))
    return false;
  *out = real;
  return true;
}

bool is_below(const std::string& dir, const std::string& path) {
  if (dir == "/")
    return true;
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

} // namespace

bool try_resolve_inside_root(const std::string& root, const std::string& base,
                             const std::string& name, std::string* path,
                             std::string* error) {
  const std::string shown_root = root.empty() ? "." : root;
  if (!name.empty() && name[0] == '/') {
    *error = "is an absolute path; name it relative to the article, inside " +
             shown_root;
    return false;
  }
  *path = base.empty() ? name : base + "/" + name;
  // The written path first: base and name taken apart, as seen from root.
  std::string real_root, real_base;
  if (!real_path(root, &real_root) || !real_path(base, &real_base)) {
    *error = "cannot find the folder it is read from";
    return false;
  }
  if (!is_below(real_root, real_base)) {
    *error = "the article lies outside " + shown_root +
             ", where its pictures "
             "must be";
    return false;
  }
  const std::string below = real_base.substr(real_root.size());
  const std::vector<std::string> parts = parts_of(below + "/" + name);
  if (!parts.empty() && parts[0] == "..") {
    *error = "climbs out of " + shown_root + " with ..";
    return false;
  }
  // Then where it leads: a link inside root may point anywhere.
  std::string real;
  if (real_path(*path, &real) && !is_below(real_root, real)) {
    *error = "leads out of " + shown_root + " through a symbolic link";
    return false;
  }
  return true;
}

} // namespace tool_paths
