// The file-system questions the tools ask of folders and paths: what a
// path is, its parts, folders made and removed, and the files below one,
// so that every tool answers them alike.
#pragma once

#include <cstdint>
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

// Every regular file below root, as '/'-separated paths relative to it,
// sorted; folders whose real path is in skip, and hidden names, are left
// out.
std::vector<std::string> files_below(const std::string& root,
                                     const std::set<std::string>& skip = {});

// The file's bytes, or none when it is no regular file or cannot be read.
bytes_t read_or_empty(const std::string& path);

} // namespace tool_fs
