// Serving an issue to the web reader while it is edited: the page that
// scripts/build-web makes, and the issue's latest good archive, on
// 127.0.0.1 alone; the watch loop rebuilds on every save, and the open
// page reloads itself when a new archive is served.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tyissue/issue_build.h"
#include "tyissue/issue_watch.h"

namespace tyissue_tool {

// The page's own files, the only ones served from the site folder.
extern const char* const c_site_files[6];
// The music player's files beside them, which the page loads only for an
// issue with music: served and published when the folder has them.
extern const char* const c_site_music_files[4];

struct serve_options {
  // The web reader's folder (find_site's answer).
  std::string m_site_dir;
  // The port on 127.0.0.1; 0 takes any free one.
  uint16_t m_port = 8000;
  watch_options m_watch;
};

// Where an installation keeps the web reader, below its prefix (the
// install rules put it there).
const char c_installed_site[] = "share/tessel/web";

// Where the web reader is: `given` when not empty, else the first of
// PREFIX/share/tessel/web beside an installed tyissue (PREFIX/bin) and
// the checkout's build/web-site beside a tyissue in build/PRESET/bin that
// holds every file of the page.
// Throws tool_cli::tool_error saying where it looked and how to build it.
std::string find_site(const std::string& given);

// The version the page is told of an archive: a hash of its bytes, so
// that a page left open over a restart of serve reloads only when the
// archive differs.
std::string archive_version(const std::string& archive);

// Serves the issue in source_dir: binds the port (on_serving gets the
// page's URL), then builds and watches as watch_issue does, serving each
// good build's archive from then on, until the watch stops. Returns the
// number of builds; throws tool_cli::tool_error when the port cannot be
// had or the folder cannot be watched.
size_t
serve_issue(const std::string& source_dir, const build_options& options,
            const serve_options& serve,
            const std::function<void(const std::string& url)>& on_serving,
            const build_callback_t& on_build);

} // namespace tyissue_tool
