// The built tools against what else runs on the same machine: a second
// server on a taken port, clients that flood or trickle, and many adds to
// one archive at once. Each tool runs as a child with a limit of its own
// (an alarm it inherits), so a hang ends it instead of the test; the
// clients are bounded loops on 127.0.0.1 alone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "child_run.h"

namespace fs = std::filesystem;

namespace {

const long c_rss_max_kb = tessel_hostile::rss_bound_kb(100 * 1024);
// The longest any child may run: its alarm ends it then.
const unsigned c_child_seconds_max = 60;

struct child_result {
  int m_status = -1; // the exit status, or 128 + the signal
  std::string m_out, m_err;
  long m_max_rss_kb = 0;
};

std::string text_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

// A tool running with no input, its standard output on a pipe to this
// process and its standard error in a file.
class child {
public:
  child(const std::vector<std::string>& argv, const std::string& err_path)
      : m_err_path(err_path) {
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
      return;
    m_pid = fork();
    if (m_pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int err =
          open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 ||
          dup2(err, 2) < 0)
        _exit(126);
      alarm(c_child_seconds_max);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    m_out = out[0];
  }
  ~child() {
    if (m_pid > 0)
      finish(SIGKILL);
    if (m_out >= 0)
      close(m_out);
  }

  // Its standard output up to the first line holding `text`, or to its
  // end; that line's text.
  std::string line_with(const std::string& text) {
    for (;;) {
      const size_t end = m_read.find('\n');
      if (end != std::string::npos) {
        const std::string line = m_read.substr(0, end);
        m_read.erase(0, end + 1);
        m_lines += line + "\n";
        if (line.find(text) != std::string::npos)
          return line;
        continue;
      }
      char buf[256];
      const ssize_t n = read(m_out, buf, sizeof buf);
      if (n <= 0)
        return "";
      m_read.append(buf, (size_t)n);
    }
  }

  pid_t pid() const { return m_pid; }

  // Sends the signal (0: none) and waits for the end.
  child_result finish(int signal = 0) {
    child_result r;
    if (m_pid <= 0)
      return r;
    if (signal)
      kill(m_pid, signal);
    char buf[4096];
    ssize_t n;
    while ((n = read(m_out, buf, sizeof buf)) > 0)
      m_read.append(buf, (size_t)n);
    int status = 0;
    rusage usage{};
    if (wait4(m_pid, &status, 0, &usage) == m_pid) {
      r.m_status =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      r.m_max_rss_kb = usage.ru_maxrss;
    }
    m_pid = -1;
    r.m_out = m_lines + m_read;
    r.m_err = text_of(m_err_path);
    return r;
  }

private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_err_path;
  std::string m_read, m_lines;
};

// A client socket on 127.0.0.1:port whose sends and receives give up
// after `seconds`; -1 when it cannot connect.
int connect_to(int port, int seconds = 10) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit = {seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& s) {
  for (size_t done = 0; done < s.size();) {
    const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    done += (size_t)n;
  }
  return true;
}

// What the server sends until it closes (or the socket's limit passes).
std::string received(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
    all.append(buf, (size_t)n);
  return all;
}

std::string request_for(const std::string& path, int port) {
  return "GET " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

class hostile_local : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "hostile-local.XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  void write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }

  // A new issue and a stand-in for the web reader's page.
  void make_issue_and_site() {
    child made({TYISSUE_PATH, "new", path("issue")}, path("new.err"));
    const child_result r = made.finish();
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    for (const char* f : {"index.html", "tessel-page.js", "screen-text.js",
                          "tessel.css", "tessel.js", "tessel.wasm"})
      write(std::string("site/") + f, std::string("the page's ") + f + "\n");
  }

  // Starts tyissue serve on `port` (0: any); the port it serves on, or 0.
  int serve(child* server) {
    const std::string line = server->line_with("serving ");
    const size_t colon = line.find("127.0.0.1:");
    return colon == std::string::npos ? 0 : atoi(line.c_str() + colon + 10);
  }
  std::vector<std::string> serve_args(const std::string& port) {
    return {TYISSUE_PATH, "serve",  path("issue"), "--port",
            port,         "--site", path("site")};
  }

  std::string m_dir;
};

// A second server on a port the first serves on fails; the first goes on
// answering every request.
TEST_F(hostile_local, serve_refuses_a_port_another_serve_holds) {
  ASSERT_NO_FATAL_FAILURE(make_issue_and_site());
  child first(serve_args("0"), path("first.err"));
  const int port = serve(&first);
  ASSERT_GT(port, 0);
  std::vector<std::string> args = serve_args(std::to_string(port));
  args.insert(args.end(), {"--builds", "1"});
  child second(args, path("second.err"));
  const child_result r = second.finish();
  EXPECT_EQ(r.m_status, 1) << r.m_out << r.m_err;
  EXPECT_NE(r.m_err.find("port " + std::to_string(port) + " is in use"),
            std::string::npos)
      << r.m_err;
  EXPECT_EQ(r.m_out.find("serving"), std::string::npos) << r.m_out;
  EXPECT_LT(r.m_max_rss_kb, c_rss_max_kb);
  for (int i = 0; i < 8; i++) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, request_for("/tessel.css", port)));
    EXPECT_NE(received(fd).find("the page's tessel.css"), std::string::npos);
    close(fd);
  }
  const child_result f = first.finish(SIGTERM);
  EXPECT_EQ(f.m_status, 0) << f.m_err;
}

// Clients that send headers without end, or trickle them, are cut off;
// while 32 trickle, a normal request is answered; the server's memory
// stays small.
TEST_F(hostile_local, serve_answers_while_clients_flood_and_trickle) {
  ASSERT_NO_FATAL_FAILURE(make_issue_and_site());
  child server(serve_args("0"), path("serve.err"));
  const int port = serve(&server);
  ASSERT_GT(port, 0);

  // Two million header lines (14 MB) in one request: the server stops
  // reading and answers, or closes, long before the end.
  {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    std::string lines = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 10000; i++)
      lines += "X-A: b\r\n";
    bool refused = false;
    for (int i = 0; i < 200 && !refused; i++)
      refused = !send_all(fd, lines);
    const std::string answer = received(fd);
    EXPECT_TRUE(refused || answer.compare(0, 12, "HTTP/1.1 431") == 0)
        << answer.substr(0, 80);
    close(fd);
  }

  // 32 slow clients, each a header line at a time.
  std::vector<int> slow;
  for (int i = 0; i < 32; i++) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(port) + "\r\n"));
    slow.push_back(fd);
  }
  const int normal = connect_to(port);
  ASSERT_GE(normal, 0);
  ASSERT_TRUE(send_all(normal, request_for("/tessel-version", port)));
  // Rounds of a line from each slow client and up to half a second of
  // waiting on the normal one, until the server has cut every slow one
  // off: a bounded loop, never a measure of time.
  std::string answer;
  bool answered = false;
  size_t still_open = slow.size();
  for (int round = 0; round < 40 && still_open > 0; round++) {
    still_open = 0;
    for (int& fd : slow) {
      if (fd >= 0 &&
          !send_all(fd, "X-Slow: " + std::to_string(round) + "\r\n")) {
        close(fd);
        fd = -1;
      }
      still_open += fd >= 0;
    }
    pollfd p = {normal, POLLIN, 0};
    if (!answered && poll(&p, 1, 500) == 1) {
      answer = received(normal);
      answered = true;
      EXPECT_LT(round, 20) << "answered only after the slow ones were cut";
    } else if (answered) {
      usleep(500 * 1000);
    }
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;
  EXPECT_EQ(still_open, 0u) << "slow clients never cut off";
  for (int fd : slow)
    if (fd >= 0)
      close(fd);
  close(normal);

  const child_result r = server.finish(SIGTERM);
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  EXPECT_LT(r.m_max_rss_kb, c_rss_max_kb);
  std::printf("tyissue serve under 32 slow clients: %ld KB resident at most\n",
              r.m_max_rss_kb);
}

// Forty adds to one archive at once, each of its own file: every one is
// kept, and nothing is left beside the archive.
TEST_F(hostile_local, concurrent_adds_to_one_archive_keep_every_file) {
  const int count = 40;
  for (int i = 0; i < count; i++)
    write("src/f" + std::to_string(i), "file " + std::to_string(i));
  std::vector<std::unique_ptr<child>> adds;
  for (int i = 0; i < count; i++)
    adds.push_back(std::make_unique<child>(
        std::vector<std::string>{TYAR_PATH, "add", path("a.tya"), "-C",
                                 path("src"), "f" + std::to_string(i)},
        path("add" + std::to_string(i) + ".err")));
  for (auto& a : adds) {
    const child_result r = a->finish();
    EXPECT_EQ(r.m_status, 0) << r.m_err;
    EXPECT_LT(r.m_max_rss_kb, c_rss_max_kb);
  }
  child list({TYAR_PATH, "list", path("a.tya")}, path("list.err"));
  const child_result r = list.finish();
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  std::set<std::string> names;
  std::istringstream lines(r.m_out);
  for (std::string line; std::getline(lines, line);)
    names.insert(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(names.size(), (size_t)count) << r.m_out;
  for (const auto& e : fs::directory_iterator(m_dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "a.tya" || name == "src" || name == "list.err" ||
                name.compare(0, 3, "add") == 0)
        << name;
  }
}

// Whether the process is gone (or dead, waiting to be reaped).
bool process_ended(pid_t pid) {
  const std::string stat = text_of("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return stat.empty() ||
         (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
}

// A generator that sleeps holds neither build, watch nor serve past
// SIGTERM: it is killed, and the tool stops.
TEST_F(hostile_local, a_sleeping_generator_is_killed_on_stop) {
  ASSERT_NO_FATAL_FAILURE(make_issue_and_site());
  const struct {
    std::vector<std::string> m_args;
    int m_status;
  } cases[] = {{{TYISSUE_PATH, "build", path("issue")}, 128 + SIGTERM},
               {{TYISSUE_PATH, "watch", path("issue")}, 1},
               {serve_args("0"), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_args[1]);
    fs::remove(path("pid"));
    write("issue/issue.toml",
          "generator = [\"sh\", \"-c\", \"echo $$ > " + path("pid.part") +
              "; mv " + path("pid.part") + " " + path("pid") +
              "; exec sleep 100\"]\n# " + c.m_args[1] + "\n");
    child tool(c.m_args, path("tool.err"));
    // Bounded by the child's own alarm, should the generator never start.
    for (int i = 0; i < 100000 && !fs::exists(path("pid")); i++)
      usleep(1000);
    ASSERT_TRUE(fs::exists(path("pid")));
    const pid_t generator = (pid_t)std::stol(text_of(path("pid")));
    const child_result r = tool.finish(SIGTERM);
    EXPECT_EQ(r.m_status, c.m_status) << r.m_err;
    if (c.m_status == 1) {
      EXPECT_NE(r.m_out.find("the generator 'sh -c echo $$"), std::string::npos)
          << r.m_out;
      EXPECT_NE(r.m_out.find("was stopped, as tyissue was told to stop"),
                std::string::npos)
          << r.m_out;
    }
    // Killed before tyissue ended; reaped by tyissue, or soon by init.
    for (int i = 0; i < 10000 && !process_ended(generator); i++)
      usleep(1000);
    EXPECT_TRUE(process_ended(generator));
    if (!process_ended(generator))
      kill(generator, SIGKILL);
  }
}

// The folders a process watches with inotify, counted from its fdinfo.
size_t inotify_watches(pid_t pid) {
  size_t n = 0;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fdinfo";
  for (const auto& e : fs::directory_iterator(fds)) {
    std::istringstream lines(text_of(e.path().string()));
    for (std::string line; std::getline(lines, line);)
      n += line.compare(0, 12, "inotify wd:") == 0;
  }
  return n;
}

// watch follows no link out of the issue's folder: a link to / watches no
// more than the issue's own folders.
TEST_F(hostile_local, watch_watches_the_issue_alone) {
  {
    // Some kernels (sandboxes) show no watches in fdinfo.
    const int probe = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(probe, m_dir.c_str(), IN_CREATE);
    const size_t shown = inotify_watches(getpid());
    close(probe);
    if (shown == 0)
      GTEST_SKIP() << "this kernel's fdinfo shows no inotify watches";
  }
  ASSERT_NO_FATAL_FAILURE(make_issue_and_site());
  fs::create_symlink("/", path("issue/root"));
  fs::create_symlink("/etc", path("issue/0about/etc"));
  size_t folders = 1;
  for (const auto& e : fs::recursive_directory_iterator(path("issue")))
    folders += e.is_directory() && !e.is_symlink();
  child tool({TYISSUE_PATH, "watch", path("issue")}, path("watch.err"));
  EXPECT_NE(tool.line_with("failed"), "");
  const size_t watches = inotify_watches(tool.pid());
  EXPECT_LE(watches, folders);
  EXPECT_GT(watches, 0u);
  const child_result r = tool.finish(SIGTERM);
  EXPECT_NE(r.m_out.find("error: is a link leading outside"), std::string::npos)
      << r.m_out << r.m_err;
}

} // namespace
