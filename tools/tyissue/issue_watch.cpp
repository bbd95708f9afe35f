#include "issue_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tool_error.h"

namespace tyissue_tool {

namespace {

using tool_cli::tool_error;

std::string real_or_empty(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

class watcher {
public:
  watcher(const std::string& root, const std::string& skip)
      : m_root(root), m_skip(real_or_empty(skip)) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
      throw tool_error(root, std::string("cannot watch: ") + strerror(errno));
    add_tree(root);
  }
  ~watcher() { close(m_fd); }
  int fd() const { return m_fd; }

  // Reads what is waiting; true when anything changed. New folders are
  // watched from now on.
  bool drain() {
    bool changed = false;
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = read(m_fd, buf, sizeof buf);
      if (n <= 0)
        break;
      changed = true;
      for (ssize_t at = 0; at < n;) {
        const inotify_event* e =
            reinterpret_cast<const inotify_event*>(buf + at);
        if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)))
          m_rescan = true;
        at += (ssize_t)sizeof(inotify_event) + e->len;
      }
    }
    if (m_rescan) {
      m_rescan = false;
      add_tree(m_root);
    }
    return changed;
  }

private:
  void add_tree(const std::string& dir) {
    const std::string real = real_or_empty(dir);
    if (real.empty() || real == m_skip || !m_watched.insert(real).second)
      return;
    inotify_add_watch(m_fd, dir.c_str(),
                      IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                          IN_MOVED_TO | IN_MODIFY | IN_ATTRIB);
    DIR* d = opendir(dir.c_str());
    if (!d)
      return;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.')
        continue;
      const std::string sub = dir + "/" + e->d_name;
      struct stat st;
      if (stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        add_tree(sub);
    }
    closedir(d);
  }

  std::string m_root, m_skip;
  int m_fd = -1;
  bool m_rescan = false;
  std::set<std::string> m_watched;
};

// Waits for the watcher or the stop descriptor; false when told to stop.
bool wait_for(const watcher& w, int stop_fd, int timeout_ms, bool* changed) {
  pollfd fds[2] = {{w.fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, stop_fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw tool_error(std::string("cannot wait for changes: ") +
                       strerror(errno));
    if (stop_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)))
      return false;
    *changed = n > 0 && (fds[0].revents & POLLIN);
    return true;
  }
}

} // namespace

size_t watch_issue(const std::string& source_dir, const build_options& options,
                   const watch_options& watch,
                   const build_callback_t& on_build) {
  watcher w(source_dir, build_dir_of(source_dir, options));
  size_t builds = 0;
  for (;;) {
    on_build(build_issue(source_dir, options));
    if (++builds == watch.m_builds_max)
      return builds;
    // Wait for a change, then for the folder to settle.
    bool changed = false;
    while (!changed)
      if (!wait_for(w, watch.m_stop_fd, -1, &changed))
        return builds;
    w.drain();
    for (;;) {
      if (!wait_for(w, watch.m_stop_fd, (int)watch.m_settle_ms, &changed))
        return builds;
      if (!changed || !w.drain())
        break;
    }
  }
}

} // namespace tyissue_tool
