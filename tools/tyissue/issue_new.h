// `tyissue new`: a complete issue's sources, every fixed picture drawn
// from the issue's name, that builds at once.
#pragma once

#include <string>

namespace tyissue_tool {

// The seven sections' folders and the names the skeleton gives them.
struct section_name {
  const char* m_folder;
  const char* m_name;
};
extern const section_name c_section_names[7];

// Writes the sources into dir (made if missing). Throws tool_cli::tool_error
// when dir is not an empty folder (naming it and what is in it), when the
// name has a character code page 437 lacks, or when a file cannot be written.
void new_issue(const std::string& dir, const std::string& name);

} // namespace tyissue_tool
