#include "tyissue/issue_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "common/tool_error.h"
#include "common/tool_fs.h"

namespace tyissue_tool {

namespace {

using tool_cli::tool_error;

using tool_fs::real_or_empty;

class watcher {
public:
  // Changes below skip, and to files named after the archive in its
  // folder (the archive, its temporary files), are the build's own.
  watcher(const std::string& root, const std::string& skip,
          const std::string& archive)
      : m_root(root), m_skip(skip) {
    const size_t slash = archive.rfind('/');
    m_archive_dir_given =
        slash == std::string::npos ? "." : archive.substr(0, slash);
    m_archive_name =
        slash == std::string::npos ? archive : archive.substr(slash + 1);
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
      throw tool_error(root, std::string("cannot watch: ") + strerror(errno));
    add_tree(root);
  }
  ~watcher() { close(m_fd); }
  int fd() const { return m_fd; }

  // The issue folder itself was removed: nothing is watched until it comes
  // back, which no event of ours reports.
  bool root_lost() const { return m_paths.empty(); }

  // Watches the issue folder again once it exists; true when it came back.
  bool try_rewatch() {
    add_tree(m_root);
    return !root_lost();
  }

  // Reads what is waiting; true when anything changed. New folders are
  // watched from now on.
  bool drain() {
    bool changed = false;
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = read(m_fd, buf, sizeof buf);
      if (n <= 0)
        break;
      for (ssize_t at = 0; at < n;) {
        const inotify_event* e =
            reinterpret_cast<const inotify_event*>(buf + at);
        at += (ssize_t)sizeof(inotify_event) + e->len;
        // Hidden files are no sources (temporary files of an atomic write,
        // editors' swap files).
        const auto watched = m_paths.find(e->wd);
        if (watched == m_paths.end())
          continue; // a watch already forgotten
        if (e->mask & IN_IGNORED) {
          // The folder went (removed, or its file system unmounted): a
          // folder made again under the same name is a new one to watch.
          m_watched.erase(watched->second);
          m_paths.erase(watched);
          changed = true;
          continue;
        }
        const std::string name = e->len ? e->name : "";
        if (!name.empty() && name[0] == '.')
          continue;
        const std::string path = watched->second + "/" + name;
        if (path == real_or_empty(m_skip) || path == archive_dir())
          continue; // the build's folders, made by the first build
        if (watched->second == archive_dir() &&
            name.compare(0, m_archive_name.size(), m_archive_name) == 0)
          continue;
        changed = true;
        // A folder moved away keeps its watches under its old path: drop
        // them, and watch it anew wherever it lands below the issue.
        if ((e->mask & IN_ISDIR) && (e->mask & IN_MOVED_FROM))
          forget_below(path);
        if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)))
          m_rescan = true;
      }
    }
    // A removed issue folder may already be back, made again at once.
    if (m_rescan || root_lost()) {
      m_rescan = false;
      add_tree(m_root);
    }
    return changed;
  }

private:
  // The archive's folder, which the first build may make.
  const std::string& archive_dir() {
    if (m_archive_dir.empty())
      m_archive_dir = real_or_empty(m_archive_dir_given);
    return m_archive_dir;
  }

  void forget_below(const std::string& dir) {
    for (auto it = m_paths.begin(); it != m_paths.end();) {
      const std::string& p = it->second;
      if (p == dir || p.compare(0, dir.size() + 1, dir + "/") == 0) {
        inotify_rm_watch(m_fd, it->first);
        m_watched.erase(p);
        it = m_paths.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Watches every folder below dir not watched yet. A folder made after
  // its parent was watched is found by walking the whole tree again; each
  // real folder is walked once, so linked folders cannot loop.
  void add_tree(const std::string& dir) {
    std::set<std::string> walked;
    add_tree(dir, &walked);
  }

  void add_tree(const std::string& dir, std::set<std::string>* walked) {
    const std::string real = real_or_empty(dir);
    // The build folder may appear only with the first build; a link out of
    // the issue's folder leads to nothing of the issue's.
    if (real.empty() || real == real_or_empty(m_skip) ||
        !tool_fs::is_within(real, real_or_empty(m_root)) ||
        !walked->insert(real).second)
      return;
    if (!m_watched.count(real)) {
      const int wd = inotify_add_watch(m_fd, dir.c_str(),
                                       IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                           IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_MODIFY | IN_ATTRIB);
      if (wd >= 0) {
        m_paths[wd] = real;
        m_watched.insert(real);
      }
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
      return;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.')
        continue;
      const std::string sub = dir + "/" + e->d_name;
      struct stat st;
      if (stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        add_tree(sub, walked);
    }
    closedir(d);
  }

  std::string m_root, m_skip, m_archive_dir_given, m_archive_dir,
      m_archive_name;
  std::map<int, std::string> m_paths; // the folder of each watch
  int m_fd = -1;
  bool m_rescan = false;
  std::set<std::string> m_watched;
};

// How often a removed issue folder is looked for.
const uint32_t c_lost_root_poll_ms = 200;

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
  watcher w(source_dir, build_dir_of(source_dir, options),
            archive_of(source_dir, options));
  // A stop ends a build's generator too.
  build_options o = options;
  if (o.m_stop_fd < 0)
    o.m_stop_fd = watch.m_stop_fd;
  size_t builds = 0;
  for (;;) {
    on_build(build_issue(source_dir, o));
    if (++builds == watch.m_builds_max)
      return builds;
    // Wait for a change of a source (the fd also wakes for the build's own
    // writes, which drain leaves out), then for the folder to settle.
    bool changed = false;
    for (;;) {
      // While the issue folder is gone, look for it again now and then.
      const int timeout = w.root_lost() ? (int)c_lost_root_poll_ms : -1;
      if (!wait_for(w, watch.m_stop_fd, timeout, &changed))
        return builds;
      if (changed ? w.drain() : w.root_lost() && w.try_rewatch())
        break;
    }
    // Saves in a steady stream still build, at the latest m_burst_max_ms
    // after the first of them.
    const auto first = std::chrono::steady_clock::now();
    for (;;) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - first)
                             .count();
      if (spent >= (long long)watch.m_burst_max_ms)
        break;
      const int timeout = (int)std::min<long long>(
          watch.m_settle_ms, (long long)watch.m_burst_max_ms - spent);
      if (!wait_for(w, watch.m_stop_fd, timeout, &changed))
        return builds;
      if (!changed || !w.drain())
        break;
    }
  }
}

} // namespace tyissue_tool
