#include "tyissue/issue_serve.h"

#include <httplib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "common/tool_error.h"
#include "common/tool_file_io.h"
#include "menu_config.h"

namespace tyissue_tool {

const char* const c_site_files[5] = {"index.html", "tessel-page.js",
                                     "tessel.css", "tessel.js", "tessel.wasm"};

namespace {

using tool_cli::tool_error;

// The page fetches the issue by the reader's own name for it
// (menu_config::c_issue_archive_name, spelt again in tessel-page.js).
const char c_version_name[] = "tessel-version";
const char c_live_name[] = "tessel-live.js";

// The page's part that only serve adds: it asks for the version of the
// archive served a few times a second and reloads the page when it is
// not the one the page was served with; a failed build is shown in the
// page's status line, over the last good issue.
const char c_live_script[] =
    R"(// Added by tyissue serve: reloads the page when the issue is built anew.
(function () {
  "use strict";
  var served = document.currentScript.getAttribute("data-version");
  var status = document.getElementById("status");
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
      if (failure !== shown_failure && status) {
        shown_failure = failure;
        status.textContent = failure ?
            "The last build failed (the page shows the one before): " + failure : "";
        status.className = failure ? "error" : "";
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
    uint64_t m_version = 0;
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
    // The page reloads only for an archive that differs from the one it has.
    if (bytes && (!m_now.m_archive || *bytes != *m_now.m_archive)) {
      m_now.m_archive = bytes;
      m_now.m_version++;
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

// Only the names below are answered; a request's path is compared with
// them and never joined to a folder.
void answer(const std::string& site, const served_issue& issue,
            const httplib::Request& req, httplib::Response& res) {
  std::string name = req.path.substr(req.path.empty() ? 0 : 1);
  if (name.empty())
    name = "index.html";
  // Only the page and the archive may go stale: each is asked for anew.
  res.set_header("Cache-Control", "no-store");
  if (name == c_version_name) {
    const served_issue::snapshot s = issue.now();
    res.set_content(std::to_string(s.m_version) + "\n" + s.m_failure + "\n",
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
      res.status = 503;
      res.set_content("The issue has no good build yet: " + s.m_failure + "\n",
                      "text/plain; charset=utf-8");
      return;
    }
    res.set_content(*s.m_archive, content_type_of(name));
    return;
  }
  bool known = false;
  for (const char* f : c_site_files)
    known = known || name == f;
  if (!known) {
    res.status = 404;
    res.set_content("Not found\n", "text/plain; charset=utf-8");
    return;
  }
  std::vector<uint8_t> b;
  std::string why;
  if (!tool_io::try_read_file(site + "/" + name, tool_io::c_input_size_max, &b,
                              &why)) {
    res.status = 404;
    res.set_content(name + ": " + why + " (build the web reader again)\n",
                    "text/plain; charset=utf-8");
    return;
  }
  std::string body(b.begin(), b.end());
  if (name == "index.html") {
    // The page is told which archive it is served with, and how to follow.
    const std::string tag =
        "<script src=\"" + std::string(c_live_name) + "\" data-version=\"" +
        std::to_string(issue.now().m_version) + "\"></script>\n";
    const size_t end = body.rfind("</body>");
    body.insert(end == std::string::npos ? body.size() : end, tag);
  }
  res.set_content(body, content_type_of(name));
}

// A page of another site that names this server (a host name bound to
// 127.0.0.1) is refused: only the server's own addresses are answered.
bool host_is_ours(const httplib::Request& req, int port) {
  const std::string host = req.get_header_value("Host");
  const std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool has_page(const std::string& dir) {
  for (const char* f : c_site_files) {
    struct stat st;
    if (stat((dir + "/" + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return false;
  }
  return true;
}

std::string installed_site() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "";
  std::string exe(buf, (size_t)n);
  exe.erase(exe.rfind('/'));
  return exe.substr(0, exe.rfind('/')) + "/share/tessel/web";
}

} // namespace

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
  std::vector<std::string> places = {installed_site()};
#ifdef TYISSUE_CHECKOUT_WEB_SITE
  places.push_back(TYISSUE_CHECKOUT_WEB_SITE);
#endif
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
  httplib::Server server;
  int port = serve.m_port;
  if (port == 0)
    port = server.bind_to_any_port("127.0.0.1");
  else if (!server.bind_to_port("127.0.0.1", port))
    port = -1;
  if (port < 0)
    throw tool_error(
        "cannot listen on 127.0.0.1:" + std::to_string(serve.m_port) +
        " (is it in use? choose another with --port N)");
  const std::string site = serve.m_site_dir;
  server.Get(".*", [&issue, site, port](const httplib::Request& req,
                                        httplib::Response& res) {
    if (!host_is_ours(req, port)) {
      res.status = 403;
      res.set_content("This server answers http://127.0.0.1:" +
                          std::to_string(port) + "/ only\n",
                      "text/plain; charset=utf-8");
      return;
    }
    answer(site, issue, req, res);
  });
  // Requests carry no body worth reading. An open page's connection is
  // kept between its polls, but not so long that it holds up a stop.
  server.set_payload_max_length(1 << 16);
  server.set_keep_alive_timeout(1);
  std::thread listening([&server] { server.listen_after_bind(); });
  // A stop before the server runs would be lost, and the join would wait
  // for ever.
  while (!server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  struct stop_at_end {
    httplib::Server& m_server;
    std::thread& m_thread;
    ~stop_at_end() {
      m_server.stop();
      m_thread.join();
    }
  } stopper{server, listening};
  on_serving("http://127.0.0.1:" + std::to_string(port) + "/");
  return watch_issue(source_dir, options, serve.m_watch,
                     [&](const build_report& r) {
                       issue.publish(r);
                       on_build(r);
                     });
}

} // namespace tyissue_tool
