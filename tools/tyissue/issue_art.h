// The pictures of an issue that tyissue draws itself: those drawn from the
// issue's names (the title and closing logos, the cover and goodbye
// pictures, the menu card and its overlays, each section's list header),
// which a build draws again from the current names unless the folder holds
// the editor's own picture, and the plain ones `tyissue new` writes as
// files to start from (the quit question, the lists' footers and bands).
#pragma once

#include <array>
#include <map>
#include <string>

#include "picture/picture.h"

namespace tyissue_tool {

// The names the pictures are drawn from, in code page 437, the sections in
// the reader's order (menu_config::c_section_paths).
struct issue_names {
  std::string m_issue;                  // menu.toml's name
  std::array<std::string, 7> m_menu;    // each section's name in menu.toml
  std::array<std::string, 7> m_headers; // each section.toml's title
};

// The archive name of section i's list header, drawn from its title.
std::string list_header_name(size_t section);

// The pictures drawn from the names, by archive name.
std::map<std::string, tool_picture::picture>
draw_named_pictures(const issue_names& names);

// The pictures that owe nothing to a name, by archive name.
std::map<std::string, tool_picture::picture> draw_plain_pictures();

} // namespace tyissue_tool
