// Watching an issue's folder: a build at once, then one after every save
// (inotify), until asked to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tyissue/issue_build.h"

namespace tyissue_tool {

struct watch_options {
  // Stop after this many builds (0: no limit), for tests and scripts.
  size_t m_builds_max = 0;
  // A file descriptor that becomes readable when the watch is to stop (the
  // end of a pipe a signal handler writes to), or -1.
  int m_stop_fd = -1;
  // Quiet time after the last change before building, so that an editor's
  // save (several writes and renames) makes one build.
  uint32_t m_settle_ms = 100;
  // The longest a build waits after the first change of a burst, so that
  // saves more often than m_settle_ms still build.
  uint32_t m_burst_max_ms = 1000;
};

typedef std::function<void(const build_report&)> build_callback_t;

// Builds, calls on_build with the report, and again after every change
// below source_dir (the build folder excepted). Returns the number of
// builds; throws tool_cli::tool_error when the folder cannot be watched.
size_t watch_issue(const std::string& source_dir, const build_options& options,
                   const watch_options& watch,
                   const build_callback_t& on_build);

} // namespace tyissue_tool
