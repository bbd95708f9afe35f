// Building an issue from a folder of sources: pictures through the picture
// library, articles through tyset, the configuration sources through
// tycfg, then the archive, the whole-archive check and the previews, all
// in this process. A content-keyed cache under the build folder keeps
// what did not change, so one edited article costs one article, the
// archive and that article's preview; the bytes are those of a fresh
// build either way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tyissue/issue_sources.h"

namespace tyissue_tool {

struct build_options {
  // The folder for the cache, the generator's output, the previews and
  // check.txt; empty for SOURCE/build.
  std::string m_build_dir;
  // The archive; empty for BUILD/tessel.tya.
  std::string m_archive;
  // Whether to run the reader through the issue for previews.
  bool m_previews = true;
  // Whether the generator issue.toml names may run (a check never runs
  // it).
  bool m_run_generator = true;
  // Readable when the build is to stop (the watch's stop pipe): a running
  // generator is killed.
  int m_stop_fd = -1;
  // Told each stage as it starts and each product made ("making", 3, 40).
  std::function<void(const std::string& stage, size_t done, size_t total)>
      m_progress;
};

// What a build did: its errors and warnings (build_messages), its
// figures, and what it made and wrote.
struct build_report : build_messages {
  bool m_ok = false;
  // The check's figures (the string pool), one line each.
  std::vector<std::string> m_notes;
  std::string m_archive; // the archive written, or the one kept
  // A failed build that left an earlier good archive where it was.
  bool m_kept_previous = false;
  size_t m_pictures = 0, m_articles = 0, m_configs = 0;
  // Products made this run rather than taken from the cache.
  size_t m_made = 0;
  // Resources whose bytes differ from the last good build's (all of them
  // after a first build).
  std::vector<std::string> m_changed;
  // Files of the issue's folder the build did not read, relative to it.
  std::vector<std::string> m_unused;
  // Preview pictures written this run (the contact sheet included).
  size_t m_previews_written = 0;
  uint64_t m_ms = 0;
  // Every error found, those past the first of a file that are only
  // counted ("and N more") included.
  size_t m_error_count = 0;

  // "built ARCHIVE: N bytes, ..." or the first error, in one line.
  std::string summary() const;
};

std::string build_dir_of(const std::string& source_dir,
                         const build_options& options);
std::string archive_of(const std::string& source_dir,
                       const build_options& options);

// "" when a build may write where the options say, else why not, naming
// both: the build folder may not be or hold the sources, and the archive
// may not be a source nor lie among them.
std::string unsafe_outputs(const std::string& source_dir,
                           const build_options& options);

// The stage every build tells first.
inline constexpr char c_stage_sources[] = "reading the sources";

// A progress line: "tyissue: articles 3 of 40", or the stage alone.
std::string progress_text(const std::string& stage, size_t done, size_t total);

// Builds the issue in source_dir. Never throws for a fault of the sources:
// every one is in the report, and nothing is written over the last good
// archive unless the whole build succeeded.
build_report build_issue(const std::string& source_dir,
                         const build_options& options);

} // namespace tyissue_tool
