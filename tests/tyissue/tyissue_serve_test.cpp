// tyissue serve: its routes, asked with cpp-httplib's client on 127.0.0.1,
// the archive it serves as the issue is saved, broken and mended, and the
// command line that starts it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/tool_error.h"
#include "support/tool_run.h"
#include "tyissue/issue_serve.h"
#include "tyissue/tyissue_cli.h"
#include "tyissue_test_util.h"

namespace {

using namespace tyissue_test;
using tyissue_tool::build_report;

// A stand-in for the page scripts/build-web makes: each file names itself,
// beside files of the folder that are not the page's.
void write_fake_site(const std::string& site) {
  // The folder has to exist before the first write_text below, which puts files straight into it.
  mkdir(site.c_str(), 0755);
  for (const char* f : tyissue_tool::c_site_files)
    write_text(site + "/" + f, std::string("the page's ") + f + "\n");
  // Written after the loop so that this markup stands whatever the loop gave index.html. It needs
  // a closing body tag, because the served page is expected to have a script tag inserted just
  // before it.
  write_text(site + "/index.html",
             "<!doctype html>\n<html><body><p>the page</p>\n</body></html>\n");
  // Has the same name as the archive's route but other bytes, so a server that took the route from
  // the site folder would fail the comparison with the built archive.
  write_text(site + "/tessel.tya", "the site's own archive, never served\n");
  // The route test searches each answer for this text, so it must not occur in a file that is
  // meant to be served.
  write_text(site + "/secret.txt", "not the page's\n");
}

// serve_issue on a new issue in a thread of its own, on a free port.
struct serve_test : testing::Test {
  // Declared before dir and site, whose initialisers use it: members are initialised in the order
  // of their declaration.
  scratch_dir tmp;
  const std::string dir = tmp / "issue";
  const std::string site = tmp / "site";
  // A pipe that ends the server: the thread is given the read end [0], and TearDown writes one
  // byte to [1].
  int m_stop[2] = {-1, -1};
  std::thread m_thread;
  // Held by the server thread's callbacks while they store the url, port, reports and exception
  // text. get() reads m_port without it, so a test must call start(), then build(1), and only then
  // ask for a route: build() takes this mutex after the port was stored.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_url;
  int m_port = 0;
  std::vector<build_report> m_reports;
  // The text of an exception that ended serve_issue; empty while there is none. build() stops
  // waiting once it is set.
  std::string m_thrown;

  void SetUp() override {
    tyissue_tool::new_issue(dir, "Served Issue");
    write_fake_site(site);
    ASSERT_EQ(pipe2(m_stop, O_NONBLOCK), 0);
  }
  void TearDown() override {
    stop();
    close(m_stop[0]);
    close(m_stop[1]);
  }
  // Stops the server started, and empties the stop pipe for the next.
  void stop() {
    if (!m_thread.joinable())
      return;
    EXPECT_EQ(write(m_stop[1], "x", 1), 1);
    m_thread.join();
    char c;
    while (read(m_stop[0], &c, 1) == 1) {
    }
  }

  void start() {
    tyissue_tool::serve_options s;
    s.m_site_dir = site;
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // number chosen comes back through the url callback.
    s.m_port = 0;
    s.m_watch.m_stop_fd = m_stop[0];
    tyissue_tool::build_options o;
    o.m_previews = false; // the routes need the archive alone
    // The options are captured by value because start() returns while the thread is still using
    // them.
    m_thread = std::thread([this, s, o] {
      try {
        tyissue_tool::serve_issue(
            dir, o, s,
            [this](const std::string& url) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_url = url;
              m_port = atoi(url.substr(url.rfind(':') + 1).c_str());
            },
            [this](const build_report& r) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_reports.push_back(r);
              m_changed.notify_all();
            });
      } catch (const std::exception& e) {
        // An exception leaving a std::thread's function would end the whole test program, so its
        // text is kept here and the waiting test is woken to report it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_thrown = e.what();
        m_changed.notify_all();
      }
    });
  }
  // Waits for the n-th build; its report.
  build_report build(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before sleeping, so a report that came before this call is not
    // missed. The wait ends at the n-th report, at an exception, or after 60 seconds.
    const bool came = m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
      return m_reports.size() >= n || !m_thrown.empty();
    });
    EXPECT_TRUE(came && m_thrown.empty()) << m_thrown;
    // n counts from 1, so build(2) gives m_reports[1]. If the report did not come, the failure is
    // already recorded above and an empty report keeps the index in range.
    return m_reports.size() >= n ? m_reports[n - 1] : build_report();
  }
  httplib::Result get(const std::string& path, const std::string& host = "") {
    httplib::Client client("127.0.0.1", m_port);
    httplib::Headers headers;
    // Without a host the client fills in the header itself from its address and port; a given one
    // replaces that, which is how a request under another name is imitated.
    if (!host.empty())
      headers.emplace("Host", host);
    return client.Get(path.c_str(), headers);
  }
  std::string body_of(const std::string& path) {
    const httplib::Result r = get(path);
    EXPECT_TRUE(r) << path;
    // A result without a response must not be dereferenced, so a failed request gives an empty
    // body after the failure noted above.
    return r ? r->body : "";
  }
};

TEST_F(serve_test, serves_the_page_and_the_archive_and_nothing_else) {
  start();
  ASSERT_TRUE(build(1).m_ok);
  EXPECT_EQ(m_url, "http://127.0.0.1:" + std::to_string(m_port) + "/");
  const std::string archive = read_text(dir + "/build/tessel.tya");
  const std::string version = tyissue_tool::archive_version(archive);
  const std::string page = "<!doctype html>\n<html><body><p>the page</p>\n"
                           "<script src=\"tessel-live.js\" data-version=\"" +
                           version + "\"></script>\n</body></html>\n";
  const struct {
    std::string path;
    int status;
    std::string type; // "" for any
    std::string body; // "" for any
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", page},
      {"/index.html", 200, "text/html; charset=utf-8", page},
      {"/tessel.wasm", 200, "application/wasm", "the page's tessel.wasm\n"},
      {"/tessel.js", 200, "text/javascript; charset=utf-8",
       "the page's tessel.js\n"},
      {"/tessel-page.js", 200, "text/javascript; charset=utf-8", ""},
      {"/tessel.css", 200, "text/css; charset=utf-8", ""},
      {"/tessel-live.js", 200, "text/javascript; charset=utf-8", ""},
      // The build's archive, not the one in the site's folder.
      {"/tessel.tya", 200, "application/octet-stream", archive},
      {"/tessel-version", 200, "text/plain; charset=utf-8", version + "\n\n"},
      {"/tessel.tya?x=1", 200, "", archive},
      // Files of the site's folder outside the page, and any other path.
      {"/secret.txt", 404, "", ""},
      {"/build/tessel.tya", 404, "", ""},
      {"/menu.toml", 404, "", ""},
      {"/../site/secret.txt", 404, "", ""},
      {"/%2e%2e/%2e%2e/etc/passwd", 404, "", ""},
      {"/..%2fsite%2fsecret.txt", 404, "", ""},
      {"//etc/passwd", 404, "", ""},
      {"/index.html/../secret.txt", 404, "", ""},
      {"/tessel.wasm%00.html", 404, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result r = get(c.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (!c.type.empty()) {
      EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
    }
    if (!c.body.empty()) {
      EXPECT_EQ(r->body, c.body);
    }
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->body.find("not the page's"), std::string::npos);
    EXPECT_EQ(r->body.find("root:"), std::string::npos);
  }
  // A page elsewhere reaching this server through a name of its own is
  // refused, whatever it asks for.
  for (const std::string& host : std::vector<std::string>{
           "example.org", "example.org:" + std::to_string(m_port),
           "127.0.0.1:1"}) {
    SCOPED_TRACE(host);
    const httplib::Result r = get("/tessel.tya", host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(r->body.find(archive), std::string::npos);
  }
  const httplib::Result local =
      get("/tessel-version", "localhost:" + std::to_string(m_port));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
}

// A save makes a new version of the archive, and the page's script is
// told it; a failed build keeps the last good archive and says why; a
// build that gives the same bytes is no new version.
TEST_F(serve_test, each_good_build_is_a_new_version_and_a_bad_one_is_told) {
  start();
  ASSERT_TRUE(build(1).m_ok);
  const std::string first = body_of("/tessel.tya");

  write_text(dir + "/0about/start.md", "# Saved anew\n\nNew words.\n");
  ASSERT_TRUE(build(2).m_ok);
  const std::string second = body_of("/tessel.tya");
  EXPECT_NE(second, first);
  EXPECT_EQ(second, read_text(dir + "/build/tessel.tya"));
  const std::string v2 = tyissue_tool::archive_version(second);
  EXPECT_NE(v2, tyissue_tool::archive_version(first));
  EXPECT_EQ(body_of("/tessel-version"), v2 + "\n\n");
  EXPECT_NE(body_of("/").find("data-version=\"" + v2 + "\""),
            std::string::npos);

  unlink((dir + "/5drinks/start.md").c_str());
  const build_report failed = build(3);
  ASSERT_FALSE(failed.m_ok);
  EXPECT_EQ(body_of("/tessel-version"), v2 + "\n" + failed.summary() + "\n");
  EXPECT_NE(failed.summary().find("5drinks/section.toml"), std::string::npos);
  EXPECT_EQ(body_of("/tessel.tya"), second);

  write_text(dir + "/5drinks/start.md", "# Back\n");
  ASSERT_TRUE(build(4).m_ok);
  const std::string fourth = body_of("/tessel.tya");
  const std::string v4 = tyissue_tool::archive_version(fourth);
  EXPECT_EQ(body_of("/tessel-version"), v4 + "\n\n");

  // The same words saved again.
  write_text(dir + "/0about/start.md", "# Saved anew\n\nNew words.\n");
  ASSERT_TRUE(build(5).m_ok);
  EXPECT_EQ(body_of("/tessel-version"), v4 + "\n\n");
  EXPECT_EQ(body_of("/tessel.tya"), fourth);

  // A server started again on the same issue serves it as the same
  // version, so that a page left open does not reload for nothing; and
  // the page of the first issue sees the change to the one served now.
  stop();
  start();
  ASSERT_TRUE(build(6).m_ok);
  EXPECT_EQ(body_of("/tessel-version"), v4 + "\n\n");
  stop();
  write_text(dir + "/0about/start.md", "# Another issue\n");
  start();
  ASSERT_TRUE(build(7).m_ok);
  EXPECT_NE(body_of("/tessel-version"), v4 + "\n\n");
  EXPECT_EQ(body_of("/tessel-version"),
            tyissue_tool::archive_version(body_of("/tessel.tya")) + "\n\n");
}

// Until a build succeeds there is no archive to serve: the page's fetch
// is told why.
TEST_F(serve_test, before_a_good_build_the_archive_is_unavailable) {
  // Removed before start(), so that the very first build fails and no earlier archive can be
  // served.
  unlink((dir + "/6gallery/start.md").c_str());
  start();
  ASSERT_FALSE(build(1).m_ok);
  const httplib::Result r = get("/tessel.tya");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_NE(r->body.find("6gallery/section.toml"), std::string::npos)
      << r->body;
  // Version 0 stands for no good build yet. Just the first line is compared, as the failure's text
  // follows it.
  EXPECT_EQ(body_of("/tessel-version").substr(0, 2), "0\n");
}

// A port another program holds is an error naming it.
TEST_F(serve_test, a_port_in_use_is_refused) {
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(held, (sockaddr*)&a, sizeof a), 0);
  ASSERT_EQ(listen(held, 1), 0);
  ASSERT_EQ(getsockname(held, (sockaddr*)&a, &len), 0);
  const int port = ntohs(a.sin_port);
  tyissue_tool::serve_options s;
  s.m_site_dir = site;
  s.m_port = (uint16_t)port;
  size_t builds = 0;
  try {
    tyissue_tool::serve_issue(
        dir, {}, s, [](const std::string&) {},
        [&](const build_report&) { builds++; });
    ADD_FAILURE() << "served on a port in use";
  } catch (const tool_cli::tool_error& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "cannot listen on 127.0.0.1:" + std::to_string(port) +
                  ": port " + std::to_string(port) + " is in use"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(builds, 0u);
  close(held);
}

TEST_F(serve_test, command_lines_it_refuses_and_takes) {
  const std::string empty = tmp / "empty";
  mkdir(empty.c_str(), 0755);
  // Status 2 is for a command line that is itself wrong, status 1 for a well-formed one whose site
  // folder cannot be used.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message; // in standard output or error
  } cases[] = {
      {{"serve", dir, "--port", "65536", "--site", site},
       2,
       "--port takes a number from 0 to 65535"},
      {{"serve", dir, "--port", "x", "--site", site}, 2, "--port takes"},
      {{"serve", dir, "--builds", "0", "--site", site}, 2, "--builds takes"},
      {{"serve", dir, "--port", "1", "--name", "x"}, 2, "--name"},
      {{"serve", "-", "--site", site}, 2, "DIR is a folder"},
      {{"build", dir, "--site", site}, 2, "--site"},
      {{"serve", dir, "--site", empty},
       1,
       empty + ": holds no web reader (index.html, tessel.js, tessel.wasm, "
               "...); build the web reader with scripts/build-web"},
      {{"serve", dir, "--site", tmp / "none"}, 1, "--site DIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const auto r = tessel_test::run_tool(tyissue_main, c.args);
    EXPECT_EQ(r.m_status, c.status) << r.m_err;
    EXPECT_NE((r.m_out + r.m_err).find(c.message), std::string::npos)
        << r.m_out << r.m_err;
  }
  // With --builds 1 the server ends by itself after its first build, so the command can run inside
  // the test and return its output.
  const auto r =
      tessel_test::run_tool(tyissue_main, {"serve", dir, "--builds", "1",
                                           "--port", "0", "--site", site});
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  EXPECT_NE(r.m_out.find("stopped serving " + dir), std::string::npos)
      << r.m_out;
  EXPECT_NE(r.m_out.find("serving " + dir + " at http://127.0.0.1:"),
            std::string::npos)
      << r.m_out;
  EXPECT_NE(r.m_out.find(" built " + dir + "/build/tessel.tya"),
            std::string::npos)
      << r.m_out;
}

} // namespace
