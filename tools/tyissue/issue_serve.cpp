#include "tyissue/issue_serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/tool_cli.h"
#include "common/tool_error.h"
#include "common/tool_file_io.h"
#include "menu_config.h"
#include "tyar/tyar_archive.h"

namespace tyissue_tool {

const char* const c_site_files[6] = {"index.html",  "tessel-page.js",
                                     "tessel.css",  "tessel.js",
                                     "tessel.wasm", "screen-text.js"};
const char* const c_site_music_files[4] = {"music.js", "chiptune3.js",
                                           "chiptune3.worklet.js",
                                           "libopenmpt.worklet.js"};

namespace {

using tool_cli::tool_error;

// The page fetches the issue by the reader's own name for it
// (menu_config::c_issue_archive_name, spelt again in tessel-page.js).
const char c_version_name[] = "tessel-version";
const char c_live_name[] = "tessel-live.js";

// The page's part that only serve adds: it asks for the version of the
// archive served a few times a second and reloads the page when it is
// not the one the page was served with; a failed build is shown in a
// status line of its own below the picture, as wide as it, never over it.
const char c_live_script[] =
    R"(// Added by tyissue serve: reloads the page when the issue is built anew.
(function () {
  "use strict";
  var served = document.currentScript.getAttribute("data-version");
  var frame = document.getElementById("frame");
  var line = document.createElement("p");
  line.id = "build-failure";
  line.setAttribute("role", "status");
  line.hidden = true;
  // As wide as the picture, whatever its text: the frame's width is the
  // canvas's, and the page's fit() leaves room for the line's height.
  line.style.cssText = "margin: 0; padding: 4px 8px; width: 0; " +
      "min-width: 100%; box-sizing: border-box; max-height: 5.8em; " +
      "overflow: auto; line-height: 1.4; white-space: pre-wrap; " +
      "text-align: left; color: #fff; background: #300; " +
      "border-top: 2px solid #f55;";
  if (frame) frame.appendChild(line);
  var shown_failure = "";
  function poll() {
    fetch("tessel-version", {cache: "no-store"}).then(function (response) {
      return response.ok ? response.text() : null;
    }).then(function (text) {
      if (text === null) return;
      var lines = text.split("\n");
      if (lines[0] !== served) {
        location.reload();
        return;
      }
      var failure = lines[1] || "";
      if (failure !== shown_failure) {
        shown_failure = failure;
        line.textContent = failure ?
            "The last build failed (the page shows the one before): " + failure : "";
        line.hidden = !failure;
        window.dispatchEvent(new Event("resize"));
      }
    }).catch(function () {}).then(function () { setTimeout(poll, 250); });
  }
  setTimeout(poll, 250);
})();
)";

// What is served of the issue: the last good archive and the last build's
// failure, if it failed. The watch loop writes it, the server's threads
// read it.
class served_issue {
public:
  struct snapshot {
    std::shared_ptr<const std::string> m_archive; // null before a good build
    std::string m_version = "0";                  // archive_version's
    std::string m_failure;
  };

  void publish(const build_report& r) {
    std::shared_ptr<const std::string> bytes;
    if (r.m_ok || r.m_kept_previous) {
      std::vector<uint8_t> b;
      std::string why;
      if (tool_io::try_read_file(r.m_archive, tool_io::c_input_size_max, &b,
                                 &why))
        bytes = std::make_shared<const std::string>(b.begin(), b.end());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The page reloads only for an archive that differs from the one it
    // has, whichever process served it.
    if (bytes) {
      m_now.m_version = archive_version(*bytes);
      m_now.m_archive = bytes;
    }
    m_now.m_failure = r.m_ok ? "" : r.summary();
  }

  snapshot now() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
  }

private:
  mutable std::mutex m_mutex;
  snapshot m_now;
};

const char* content_type_of(const std::string& name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "html")
    return "text/html; charset=utf-8";
  if (ext == "js")
    return "text/javascript; charset=utf-8";
  if (ext == "css")
    return "text/css; charset=utf-8";
  if (ext == "wasm")
    return "application/wasm";
  return "application/octet-stream";
}

// What is read of a request: all that is answered by.
struct request {
  std::string m_method;
  std::string m_path; // without the query
  std::string m_host;
};

// An answer's body is shared with what is served, not copied: many
// clients slow to take the archive or the page hold it once.
struct response {
  int m_status = 200;
  std::string m_type = "text/plain; charset=utf-8";
  std::shared_ptr<const std::string> m_body;
  void set_content(std::shared_ptr<const std::string> body,
                   const std::string& type) {
    m_body = std::move(body);
    m_type = type;
  }
  void set_content(const std::string& body, const std::string& type) {
    set_content(std::make_shared<const std::string>(body), type);
  }
};

// The page's files as last read, read again when they change on the disk.
// Only the server's thread asks.
class site_files {
public:
  explicit site_files(const std::string& dir) : m_dir(dir) {}

  std::shared_ptr<const std::string> get(const std::string& name,
                                         std::string* why) {
    const std::string path = m_dir + "/" + name;
    struct stat st;
    file& f = m_files[name];
    if (stat(path.c_str(), &st) == 0 && f.m_bytes && st.st_ino == f.m_ino &&
        st.st_size == f.m_size && st.st_mtim.tv_sec == f.m_mtime.tv_sec &&
        st.st_mtim.tv_nsec == f.m_mtime.tv_nsec)
      return f.m_bytes;
    std::vector<uint8_t> b;
    f = file();
    if (!tool_io::try_read_file(path, tool_io::c_input_size_max, &b, why))
      return nullptr;
    f.m_bytes = std::make_shared<const std::string>(b.begin(), b.end());
    f.m_ino = st.st_ino;
    f.m_size = st.st_size;
    f.m_mtime = st.st_mtim;
    return f.m_bytes;
  }

private:
  struct file {
    std::shared_ptr<const std::string> m_bytes;
    ino_t m_ino = 0;
    off_t m_size = 0;
    timespec m_mtime = {};
  };
  std::string m_dir;
  std::map<std::string, file> m_files;
};

// Only the names below are answered; a request's path is compared with
// them and never joined to a folder.
void answer(site_files& site, const served_issue& issue, const request& req,
            response& res) {
  std::string name = req.m_path.substr(req.m_path.empty() ? 0 : 1);
  if (name.empty())
    name = "index.html";
  if (name == c_version_name) {
    const served_issue::snapshot s = issue.now();
    res.set_content(s.m_version + "\n" + s.m_failure + "\n",
                    "text/plain; charset=utf-8");
    return;
  }
  if (name == c_live_name) {
    res.set_content(c_live_script, content_type_of(name));
    return;
  }
  if (name == menu_config::c_issue_archive_name) {
    const served_issue::snapshot s = issue.now();
    if (!s.m_archive) {
      res.m_status = 503;
      res.set_content("The issue has no good build yet: " + s.m_failure + "\n",
                      "text/plain; charset=utf-8");
      return;
    }
    res.set_content(s.m_archive, content_type_of(name));
    return;
  }
  bool known = false;
  for (const char* f : c_site_files)
    known = known || name == f;
  for (const char* f : c_site_music_files)
    known = known || name == f;
  if (!known) {
    res.m_status = 404;
    res.set_content("Not found\n", "text/plain; charset=utf-8");
    return;
  }
  std::string why;
  std::shared_ptr<const std::string> bytes = site.get(name, &why);
  if (!bytes) {
    res.m_status = 404;
    res.set_content(name + ": " + why + " (build the web reader again)\n",
                    "text/plain; charset=utf-8");
    return;
  }
  if (name == "index.html") {
    std::string body = *bytes;
    // The page is told which archive it is served with, and how to follow.
    const std::string tag = "<script src=\"" + std::string(c_live_name) +
                            "\" data-version=\"" + issue.now().m_version +
                            "\"></script>\n";
    const size_t end = body.rfind("</body>");
    body.insert(end == std::string::npos ? body.size() : end, tag);
    bytes = std::make_shared<const std::string>(std::move(body));
  }
  res.set_content(bytes, content_type_of(name));
}

// A page of another site that names this server (a host name bound to
// 127.0.0.1) is refused: only the server's own addresses are answered.
bool host_is_ours(const request& req, int port) {
  const std::string p = ":" + std::to_string(port);
  return req.m_host == "127.0.0.1" + p || req.m_host == "localhost" + p;
}

bool has_page(const std::string& dir) {
  for (const char* f : c_site_files) {
    struct stat st;
    if (stat((dir + "/" + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return false;
  }
  return true;
}

// The folder tyissue runs from: BUILD/bin in a checkout, PREFIX/bin when
// installed.
std::string executable_dir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "";
  std::string exe(buf, (size_t)n);
  return exe.substr(0, exe.rfind('/'));
}

// The bounds on what a client may hold: however slowly or much it sends,
// the others are answered.
const size_t c_request_head_max = 16384; // request line and headers
const size_t c_header_lines_max = 100;
const int c_read_ms_max = 5000;   // from connecting to a whole request head
const int c_write_ms_max = 30000; // to take the whole answer
const size_t c_connections_max = 256;
const int c_listen_backlog = 1024;

const char* reason_of(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 431:
    return "Request Header Fields Too Large";
  default:
    return "Service Unavailable";
  }
}

bool same_letters(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

std::string trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos)
    return "";
  return s.substr(from, s.find_last_not_of(" \t") + 1 - from);
}

// A request head (up to its blank line) as a request; a status other
// than 200 when it cannot be answered.
int parse_head(const std::string& head, request* out) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < head.size();) {
    size_t end = head.find('\n', at);
    if (end == std::string::npos)
      end = head.size();
    std::string line = head.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  if (lines.empty())
    return 400;
  const std::string& first = lines[0];
  const size_t sp1 = first.find(' ');
  const size_t sp2 = first.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1 ||
      first.compare(sp2 + 1, 5, "HTTP/") != 0)
    return 400;
  out->m_method = first.substr(0, sp1);
  const std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  if (target.empty() || target[0] != '/')
    return 400;
  out->m_path = target.substr(0, target.find_first_of("?#"));
  bool has_host = false;
  for (size_t i = 1; i < lines.size(); i++) {
    if (lines[i].empty())
      continue;
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon == 0)
      return 400;
    if (same_letters(lines[i].substr(0, colon), "Host")) {
      if (has_host)
        return 400;
      has_host = true;
      out->m_host = trimmed(lines[i].substr(colon + 1));
    }
  }
  if (out->m_method != "GET" && out->m_method != "HEAD")
    return 405;
  return 200;
}

// The status line and headers of an answer.
std::string response_head(const response& res) {
  std::string out = "HTTP/1.1 " + std::to_string(res.m_status) + " " +
                    reason_of(res.m_status) +
                    "\r\nContent-Type: " + res.m_type + "\r\nContent-Length: " +
                    std::to_string(res.m_body ? res.m_body->size() : 0) +
                    // Only the page and the archive may go stale: each is
                    // asked for anew.
                    "\r\nCache-Control: no-store\r\n";
  if (res.m_status == 405)
    out += "Allow: GET, HEAD\r\n";
  return out + "Connection: close\r\n\r\n";
}

// The HTTP server on 127.0.0.1: one thread polls every connection, so a
// client that sends slowly holds no thread that others need, and a
// request head is read whole, within bounds of size and time, before it is
// answered. Each connection carries one request.
class local_server {
public:
  typedef std::function<void(const request&, response&)> handler_t;

  // Listens on the port (0: any free one); throws tool_error when it
  // cannot, naming the port another program holds.
  explicit local_server(uint16_t port) {
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
      throw tool_cli::tool_error(std::string("cannot make a pipe: ") +
                                 strerror(errno));
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // SO_REUSEADDR lets a new server take the port a stopped one left in
    // TIME_WAIT; on Linux it never lets two listen on it (SO_REUSEPORT
    // would, splitting the requests between them).
    const int yes = 1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (m_fd < 0 ||
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_fd, c_listen_backlog) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      const int e = errno;
      close_all();
      const std::string where =
          "cannot listen on 127.0.0.1:" + std::to_string(port) + ": ";
      if (e == EADDRINUSE)
        throw tool_cli::tool_error(where + "port " + std::to_string(port) +
                                   " is in use (choose another with --port "
                                   "N)");
      throw tool_cli::tool_error(where + strerror(e));
    }
    m_port = ntohs(a.sin_port);
  }
  ~local_server() {
    stop();
    close_all();
  }
  local_server(const local_server&) = delete;
  local_server& operator=(const local_server&) = delete;

  int port() const { return m_port; }

  void start(handler_t handler) {
    m_thread = std::thread([this, handler] { run(handler); });
  }
  void stop() {
    if (!m_thread.joinable())
      return;
    const char c = 0;
    while (write(m_wake[1], &c, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
  }

private:
  typedef std::chrono::steady_clock clock;
  struct connection {
    int m_fd = -1;
    clock::time_point m_deadline;
    std::string m_in;
    // The answer, once the request is read: the head, then the body.
    std::string m_head;
    std::shared_ptr<const std::string> m_body;
    size_t m_sent = 0;
    bool m_answered = false;
  };

  void close_all() {
    for (int* fd : {&m_fd, &m_wake[0], &m_wake[1]})
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
  }

  static int ms_until(clock::time_point t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t - clock::now())
            .count();
    return (int)std::max<long long>(0, std::min<long long>(ms, 1000));
  }

  void accept_new(std::list<connection>* open) {
    while (open->size() < c_connections_max) {
      const int fd =
          accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0)
        return;
      connection c;
      c.m_fd = fd;
      c.m_deadline = clock::now() + std::chrono::milliseconds(c_read_ms_max);
      open->push_back(std::move(c));
    }
  }

  // Reads what came; once the head is whole (or too large), the answer.
  // False when the connection is done with.
  static bool read_some(connection* c, const handler_t& handler) {
    char buf[4096];
    const ssize_t n = recv(c->m_fd, buf, sizeof buf, 0);
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0)
      return false;
    c->m_in.append(buf, (size_t)n);
    size_t end = c->m_in.find("\r\n\r\n");
    if (end == std::string::npos)
      end = c->m_in.find("\n\n");
    response res;
    bool with_body = true;
    if (end == std::string::npos || end > c_request_head_max) {
      if (c->m_in.size() <= c_request_head_max &&
          (size_t)std::count(c->m_in.begin(), c->m_in.end(), '\n') <=
              c_header_lines_max)
        return true; // more to come
      res.m_status = 431;
      res.set_content("The request's headers are too large\n", res.m_type);
    } else {
      request req;
      const std::string head = c->m_in.substr(0, end);
      res.m_status = parse_head(head, &req);
      if ((size_t)std::count(head.begin(), head.end(), '\n') >
          c_header_lines_max)
        res.m_status = 431;
      if (res.m_status == 200) {
        handler(req, res);
        with_body = req.m_method != "HEAD";
      } else {
        res.set_content(std::string(reason_of(res.m_status)) + "\n",
                        res.m_type);
      }
    }
    c->m_in.clear();
    c->m_head = response_head(res);
    if (with_body)
      c->m_body = res.m_body;
    c->m_answered = true;
    c->m_deadline = clock::now() + std::chrono::milliseconds(c_write_ms_max);
    return true;
  }

  // Sends what the client takes. False when all is sent or it fails.
  static bool write_some(connection* c) {
    const size_t head = c->m_head.size();
    const size_t all = head + (c->m_body ? c->m_body->size() : 0);
    const bool in_head = c->m_sent < head;
    if (!in_head && c->m_sent >= all)
      return false;
    const char* from = in_head ? c->m_head.data() + c->m_sent
                               : c->m_body->data() + (c->m_sent - head);
    const size_t left = in_head ? head - c->m_sent : all - c->m_sent;
    const ssize_t n = send(c->m_fd, from, left, MSG_NOSIGNAL);
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c->m_sent += (size_t)n;
    return c->m_sent < all;
  }

  void run(const handler_t& handler) {
    std::list<connection> open;
    std::vector<pollfd> polled;
    for (;;) {
      polled.assign(
          {{m_wake[0], POLLIN, 0},
           {m_fd, (short)(open.size() < c_connections_max ? POLLIN : 0), 0}});
      clock::time_point next = clock::now() + std::chrono::seconds(1);
      for (const connection& c : open) {
        polled.push_back({c.m_fd, (short)(c.m_answered ? POLLOUT : POLLIN), 0});
        next = std::min(next, c.m_deadline);
      }
      if (poll(polled.data(), polled.size(), ms_until(next)) < 0 &&
          errno != EINTR)
        break;
      if (polled[0].revents)
        break;
      size_t i = 2;
      const clock::time_point now = clock::now();
      for (auto it = open.begin(); it != open.end(); ++i) {
        const short ev = polled[i].revents;
        bool keep = now < it->m_deadline && !(ev & (POLLERR | POLLNVAL));
        if (keep && !it->m_answered && (ev & (POLLIN | POLLHUP)))
          keep = read_some(&*it, handler);
        if (keep && it->m_answered && (ev & POLLOUT))
          keep = write_some(&*it);
        if (keep) {
          ++it;
          continue;
        }
        close(it->m_fd);
        it = open.erase(it);
      }
      if (polled[1].revents & POLLIN)
        accept_new(&open);
    }
    for (const connection& c : open)
      close(c.m_fd);
  }

  int m_fd = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::thread m_thread;
};

} // namespace

std::string archive_version(const std::string& archive) {
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(archive.data());
  return tool_cli::format("%08x-%zx", tyar_tool::crc32_of(p, archive.size()),
                          archive.size());
}

std::string find_site(const std::string& given) {
  const char c_how[] =
      "build the web reader with scripts/build-web (it needs Emscripten: "
      "scripts/deps-web), or name its folder with --site DIR";
  if (!given.empty()) {
    if (!has_page(given))
      throw tool_error(given, std::string("holds no web reader (index.html, "
                                          "tessel.js, tessel.wasm, ...); ") +
                                  c_how);
    return given;
  }
  // Found from where tyissue is, never from a path built into it: an
  // installed one's PREFIX/share/tessel/web, or in a checkout the site
  // scripts/build-web makes beside the build folders (BUILD/bin/../../).
  std::vector<std::string> places;
  const std::string bin = executable_dir();
  if (!bin.empty()) {
    const std::string prefix = bin.substr(0, bin.rfind('/'));
    places.push_back(prefix + "/" + c_installed_site);
    places.push_back(prefix.substr(0, prefix.rfind('/')) + "/web-site");
  }
  std::string looked;
  for (const std::string& p : places) {
    if (p.empty())
      continue;
    if (has_page(p))
      return p;
    looked += (looked.empty() ? "" : " and ") + p;
  }
  throw tool_error("no web reader found (looked in " + looked + "); " + c_how);
}

size_t
serve_issue(const std::string& source_dir, const build_options& options,
            const serve_options& serve,
            const std::function<void(const std::string& url)>& on_serving,
            const build_callback_t& on_build) {
  served_issue issue;
  site_files site(serve.m_site_dir);
  local_server server(serve.m_port);
  const int port = server.port();
  server.start([&issue, &site, port](const request& req, response& res) {
    if (!host_is_ours(req, port)) {
      res.m_status = 403;
      res.set_content("This server answers http://127.0.0.1:" +
                          std::to_string(port) + "/ only\n",
                      "text/plain; charset=utf-8");
      return;
    }
    answer(site, issue, req, res);
  });
  on_serving("http://127.0.0.1:" + std::to_string(port) + "/");
  return watch_issue(source_dir, options, serve.m_watch,
                     [&](const build_report& r) {
                       issue.publish(r);
                       on_build(r);
                     });
}

} // namespace tyissue_tool
