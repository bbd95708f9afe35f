// Gathering the files an archive is made of: the paths given, relative to
// a root folder, with folders walked recursively. Used by `tyar create`
// and by anything else that builds an issue's archive.
#pragma once

#include <string>
#include <vector>

#include "tyar/tyar_archive.h"

namespace tyar_tool {

struct collect_options {
  // The folder the paths are relative to; names in the archive are the
  // paths below it. Empty: the current folder.
  std::string m_root;
  // Follow symbolic links whose target lies inside the root. Otherwise
  // (and for a link leading out of the root) a link is skipped with a
  // warning: packing what it points to could leak files from elsewhere.
  bool m_follow_links = false;
  // A file never packed (the archive being written), or empty.
  std::string m_exclude;
};

// Something said about one file, named as the user would type it: the
// root (when one was given) joined with the path below it.
struct collect_note {
  std::string m_file;
  std::string m_message;
};

// Reads every file below the given paths into *out, with warnings for
// what was skipped. On the first file that cannot be packed (missing, not
// a regular file, too large, outside the root) returns false with *error
// naming it; *out is then incomplete.
bool try_collect(const std::vector<std::string>& paths,
                 const collect_options& options, std::vector<resource>* out,
                 std::vector<collect_note>* warnings, collect_note* error);

} // namespace tyar_tool
