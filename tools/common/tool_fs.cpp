/*
 * Answers questions about paths, and lists, makes, removes and locks folders with POSIX calls. A
 * listing starts in list_tree, which resolves the root and hands it to a walker: walk reads one
 * folder, entry sorts each name by what it is, and folder goes down again unless that device and
 * inode were walked before. Links to folders wait in m_linked until the real folders are done. The
 * lookups answer failure with false or an empty string, while make_dirs and folder_lock throw
 * tool_error.
 */
#include "common/tool_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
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

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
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

// A path straight under the root, such as "/a", gives "" too, and make_dirs takes "" as nothing
// left to make.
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
  if (mkdir(dir.c_str(), 0777) == 0)
    return;
  // The reason is mkdir's, not that of the look that follows it.
  const int e = errno;
  // A failed mkdir does no harm if the folder is there by now: another process may have made it,
  // or the path ends in '/', as "a/b/" does, whose parent "a/b" was made just above.
  if (!is_dir(dir))
    throw tool_cli::tool_error(dir, std::string("cannot make the folder: ") +
                                        strerror(e));
}

void remove_tree(const std::string& path) {
  struct stat st;
  // lstat, not stat: a link is removed itself, and the folder it points to is left alone.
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
    // Failures here go unreported; an entry that could not be removed keeps its folder standing,
    // as rmdir takes only empty ones.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

namespace {

// What an entry that is no file and no folder is, for messages.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  return "no regular file";
}

// The state of one walk. m_skip is a reference, so the caller's set must outlive the walker.
struct walker {
  std::string m_root, m_real_root;
  const std::set<std::string>& m_skip;
  // Device and inode of each folder walked, with the relative name it was first reached by ("" for
  // the root).
  std::map<std::pair<dev_t, ino_t>, std::string> m_walked;
  // Links to folders, followed once every real folder is walked, so that
  // a folder is listed under its own name rather than a link's.
  std::vector<std::string> m_linked;
  tree_listing m_out;

  void walk_all(const struct stat& st) {
    walk("", st);
    // By index, with the size read again each round: walking a linked folder, say one under a
    // hidden name, can add further links to the end.
    for (size_t i = 0; i < m_linked.size(); i++) {
      struct stat linked;
      // A copy, because a push_back during the walk may move the strings.
      const std::string rel = m_linked[i];
      if (stat((m_root + "/" + rel).c_str(), &linked) == 0)
        folder(rel, linked);
    }
    std::sort(m_out.m_files.begin(), m_out.m_files.end());
  }

  void folder(const std::string& rel, const struct stat& st) {
    const auto walked = m_walked.find(std::make_pair(st.st_dev, st.st_ino));
    // A link "a/up" back to the root is recorded as "a/up" with ".", since the root's own name is
    // empty.
    if (walked != m_walked.end())
      m_out.m_loops[rel] = walked->second.empty() ? "." : walked->second;
    else
      walk(rel, st);
  }

  void walk(const std::string& rel, const struct stat& st) {
    const std::string dir = rel.empty() ? m_root : m_root + "/" + rel;
    if (!m_walked.emplace(std::make_pair(st.st_dev, st.st_ino), rel).second)
      return;
    DIR* d = opendir(dir.c_str());
    if (!d)
      return;
    // The names are gathered and the folder closed before going down, so a deep tree does not hold
    // a descriptor open for each level. Sorting makes the result independent of readdir's order,
    // which would otherwise decide which of two links to a folder is walked and which is a loop.
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.')
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
      entry(rel.empty() ? n : rel + "/" + n);
  }

  void entry(const std::string& rel) {
    const std::string full = m_root + "/" + rel;
    struct stat lst, st;
    if (lstat(full.c_str(), &lst) != 0)
      return;
    if (S_ISLNK(lst.st_mode)) {
      const std::string real = real_or_empty(full);
      if (real.empty())
        return; // a link to nothing
      // Compared by real path, so a chain of links is judged by where it finally ends.
      if (!is_within(real, m_real_root)) {
        m_out.m_outside[rel] = real;
        return;
      }
    }
    if (stat(full.c_str(), &st) != 0)
      return;
    if (S_ISDIR(st.st_mode)) {
      // The test for an empty set saves a realpath call per folder.
      if (!m_skip.empty() && m_skip.count(real_or_empty(full)))
        return;
      if (S_ISLNK(lst.st_mode))
        m_linked.push_back(rel);
      else
        folder(rel, st);
    } else if (S_ISREG(st.st_mode)) {
      // Files are not checked for repeats: a link to a file inside the root is listed under its
      // own name.
      m_out.m_files.push_back(rel);
    } else {
      m_out.m_special[rel] = kind_of(st.st_mode);
    }
  }
};

} // namespace

tree_listing list_tree(const std::string& root,
                       const std::set<std::string>& skip) {
  walker w{root, real_or_empty(root), skip, {}, {}, {}};
  struct stat st;
  // A root that is missing, no folder or itself in skip gives an empty listing, not an error.
  if (!w.m_real_root.empty() && stat(root.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode) && !(skip.count(w.m_real_root)))
    w.walk_all(st);
  return std::move(w.m_out);
}

std::vector<std::string> files_below(const std::string& root,
                                     const std::set<std::string>& skip) {
  return list_tree(root, skip).m_files;
}

bool is_within(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty())
    return false;
  if (folder == "/")
    return path[0] == '/';
  // The '/' test keeps siblings apart: "/a/bc" begins with "/a/b", but has 'c' where the slash
  // must be.
  return path == folder || (path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

std::string real_or_planned(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  std::string real = real_or_empty(p);
  if (!real.empty() || p.empty())
    return real;
  const size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // Below a folder that does not exist these cannot be resolved, and keeping them as text would
  // spoil is_within's comparison.
  if (name == "." || name == "..")
    return "";
  // Goes up one part at a time until something exists: if only "/w/out" does, "/w/out/new/x"
  // becomes that path plus "/new" and then "/x". A bare name is taken below the current folder.
  const std::string base =
      slash == std::string::npos
          ? real_or_empty(".")
          : real_or_planned(slash == 0 ? "/" : p.substr(0, slash));
  if (base.empty())
    return "";
  return base == "/" ? "/" + name : base + "/" + name;
}

folder_lock::folder_lock(const std::string& dir, const std::string& what) {
  // O_CLOEXEC keeps a command started meanwhile from inheriting the descriptor, and with it the
  // lock.
  m_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int r = m_fd < 0 ? -1 : 0;
  // An interrupted wait sets r back to 0 and tries again; any other failure leaves it nonzero and
  // ends the loop.
  while (r == 0 && (r = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR)
    r = 0;
  if (r != 0) {
    const int e = errno;
    // The destructor does not run for a constructor that throws, so the descriptor is closed here,
    // after errno is saved.
    if (m_fd >= 0)
      close(m_fd);
    throw tool_cli::tool_error(dir, "cannot lock " + what + ": " + strerror(e));
  }
}

folder_lock::~folder_lock() { close(m_fd); }

bytes_t read_or_empty(const std::string& path) {
  bytes_t out;
  std::string why;
  // The reason is dropped: a file over the size limit gives no bytes, just as a missing one does.
  if (is_file(path))
    tool_io::try_read_file(path, tool_io::c_input_size_max, &out, &why);
  return out;
}

} // namespace tool_fs
