// The last stage of a build: pictures of the reader's screens on the new
// archive, taken on the headless host, in BUILD/preview, with a contact
// sheet of them all. After a change to articles alone only their screens
// are taken again.
#pragma once

#include <string>
#include <vector>

namespace tyissue_tool {

// Writes the previews of the archive at archive_path into BUILD/preview,
// given the resources that changed since the last good build; returns how
// many pictures were written. Throws tool_cli::tool_error when the reader
// does not get through the issue.
size_t write_previews(const std::string& build_dir,
                      const std::string& archive_path,
                      const std::vector<std::string>& changed);

} // namespace tyissue_tool
