// The check for a file that one input names for a tool to read, such as
// a picture an article shows: it must lie inside a root folder, so that a
// contributed source cannot pull other files of the machine into what the
// tool writes.
#pragma once

#include <string>

namespace tool_paths {

// Resolves name, relative to the folder base (itself at or below root;
// "" is the working folder), into *path. Refuses, saying why in *error, an
// absolute name, a ".." that climbs out of root, and a name that reaches
// a file outside root through a symbolic link. A name that does not exist
// is resolved as written, for its reading to report.
bool try_resolve_inside_root(const std::string& root, const std::string& base,
                             const std::string& name, std::string* path,
                             std::string* error);

} // namespace tool_paths
