// The file-system questions the tools ask of folders and paths: what a
// path is, its parts, folders made and removed, and the files below one,
// so that every tool answers them alike.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tool_fs {

// A file's bytes, as the tools read and write them.
typedef std::vector<uint8_t> bytes_t;

inline std::string text_of(const bytes_t& b) {
  return std::string(b.begin(), b.end());
}

bool is_dir(const std::string& path);
// Anything by that name, a link to nothing included.
bool exists(const std::string& path);
bool is_file(const std::string& path);
// The real path, or "" when there is none (the file does not exist).
std::string real_or_empty(const std::string& path);

// dir/name; name alone when dir is "" or ".".
std::string join(const std::string& dir, const std::string& name);
// "a/b" of "a/b/c", "" of "c".
std::string parent_of(const std::string& path);
// "a/b" of "a/b.md"; a dot in a folder's name is no extension.
std::string strip_extension(const std::string& path);
bool ends_with(const std::string& s, const std::string& end);

// Makes the folder and its parents; throws tool_cli::tool_error naming it.
void make_dirs(const std::string& dir);
// Removes a file, or a folder and everything in it; no error when absent.
void remove_tree(const std::string& path);

// What lies below a root folder, as '/'-separated paths relative to it.
// Links are followed only while they stay inside the root, and each real
// folder is walked once, so that neither a link out nor a loop of links
// can take a walk elsewhere or keep it going.
struct tree_listing {
  std::vector<std::string> m_files; // regular files, sorted
  // Entries that are neither files nor folders: "a FIFO", "a socket", ...
  std::map<std::string, std::string> m_special;
  // Links leading out of the root, with their real targets.
  std::map<std::string, std::string> m_outside;
  // Links to a folder walked already under another name, with its name.
  std::map<std::string, std::string> m_loops;
};

// The listing below root; folders whose real path is in skip, and hidden
// names, are left out.
tree_listing list_tree(const std::string& root,
                       const std::set<std::string>& skip = {});

// The regular files of list_tree(root, skip).
std::vector<std::string> files_below(const std::string& root,
                                     const std::set<std::string>& skip = {});

// path lies in folder or is it (both real paths).
bool is_within(const std::string& path, const std::string& folder);

// The real path of a file that may not exist yet: the real path of its
// nearest existing parent, then the rest as given.
std::string real_or_planned(const std::string& path);

// An exclusive lock (flock) on a folder for as long as the object lives,
// waiting for any other; throws tool_cli::tool_error "cannot lock WHAT".
class folder_lock {
public:
  folder_lock(const std::string& dir, const std::string& what);
  ~folder_lock();
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

private:
  int m_fd = -1;
};

// The file's bytes, or none when it is no regular file or cannot be read.
bytes_t read_or_empty(const std::string& path);

} // namespace tool_fs
