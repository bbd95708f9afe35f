// Publishing every issue of a magazine as one folder of static files: an
// index of the issues newest first with their covers, a reader page per
// issue sharing one copy of the web reader, every article as plain HTML,
// an Atom feed, a sitemap and the tags a shared link is previewed by. The
// links are relative, so the folder works from any path of any host.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tyissue/issue_build.h"

namespace tyissue_tool {

// What issue.toml says of an issue for its readers; every key optional.
struct issue_facts {
  long long m_number = -1;   // -1 when not given
  std::string m_date;        // "YYYY-MM-DD", or ""
  std::string m_description; // UTF-8, or ""
};

// Reads number, date and description from DIR/issue.toml (other keys are
// the build's). Throws tool_cli::tool_error naming the file and line for a
// value of the wrong kind.
issue_facts read_issue_facts(const std::string& source_dir);

struct publish_options {
  std::vector<std::string> m_issue_dirs;
  std::string m_site_dir;   // the folder written
  std::string m_reader_dir; // the web reader (find_site's answer)
  std::string m_base_url;   // "" or an absolute URL ending in '/'
  std::string m_title;      // the site's name; "" for the default
  // Where the issues are built: BUILD/ISSUE for each; "" for each issue's
  // own DIR/build.
  std::string m_build_root;
};

struct publish_report {
  bool m_ok = false;
  std::vector<std::string> m_errors, m_warnings;
  std::vector<std::string> m_written; // files written, relative to the site
  size_t m_unchanged = 0;             // files whose bytes were already there
  size_t m_issues = 0, m_articles = 0;
};

// Builds every issue (as build does) and writes the site. Files whose bytes
// are already in place are left alone; nothing is written unless every
// issue built. Throws tool_cli::tool_error for a fault of the output.
publish_report publish_site(const publish_options& options);

// The folder name an issue gets in the site, from its source folder's name.
std::string issue_slug(const std::string& source_dir);

} // namespace tyissue_tool
