#include "tyissue_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cfg_check.h"
#include "issue_build.h"
#include "issue_new.h"
#include "issue_watch.h"
#include "tool_cli.h"

namespace tyissue_tool {

namespace {

using tool_cli::tool_error;
using tool_cli::usage_error;

const char c_usage[] =
    "usage: tyissue new DIR [--name NAME]\n"
    "       tyissue build DIR [-o ARCHIVE] [--build-dir BUILD] [-q]\n"
    "       tyissue watch DIR [-o ARCHIVE] [--build-dir BUILD] [--builds N]\n"
    "       tyissue check DIR|ARCHIVE [--build-dir BUILD]\n"
    "       tyissue --help | --version\n"
    "\n"
    "new    writes a complete issue into DIR (new or empty): menu.toml, the\n"
    "       seven section folders with section.toml, theme.toml and a\n"
    "       placeholder article, and every fixed picture as XBin, drawn\n"
    "       from NAME (default: the folder's name)\n"
    "build  builds the issue in DIR into ARCHIVE (default BUILD/tessel.tya;\n"
    "       BUILD defaults to DIR/build): pictures, articles, configuration,\n"
    "       the archive, the whole-archive check, then previews of every\n"
    "       screen in BUILD/preview. Only what changed is made again. Every\n"
    "       error is reported against the editor's files; a failed build\n"
    "       leaves the last good archive and previews as they were. -q\n"
    "       prints errors only\n"
    "watch  builds, then builds again on every save, one line a build;\n"
    "       stops on Ctrl-C (SIGINT) or SIGTERM, or after N builds\n"
    "check  checks ARCHIVE as the reader loads it, or builds DIR and checks\n"
    "       its archive against the editor's files\n"
    "Exit status: 0 done, 1 the issue has an error, 2 a usage error.\n";

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

build_options options_of(const tool_cli::command_line& line) {
  build_options o;
  if (const std::string* v = line.value("--output"))
    o.m_archive = *v;
  if (const std::string* v = line.value("--build-dir"))
    o.m_build_dir = *v;
  for (const std::string& s : line.m_operands)
    if (tool_cli::is_stream(s))
      throw usage_error{"DIR is a folder, not standard input"};
  if (o.m_archive == "-")
    throw usage_error{"the archive is written to a file, not standard output"};
  return o;
}

// Prints a build's findings; the status it gives.
int print(tool_cli::tool_context& c, const build_report& r, bool quiet) {
  for (const std::string& w : r.m_warnings)
    c.err() << w << "\n";
  for (const std::string& e : r.m_errors)
    c.err() << e << "\n";
  if (!r.m_ok) {
    c.err() << "tyissue: the build failed with " << r.m_errors.size()
            << (r.m_errors.size() == 1 ? " error" : " errors")
            << (r.m_kept_previous ? "; the last good archive " + r.m_archive +
                                        " and its previews are as they were"
                                  : "; no archive was written")
            << "\n";
    return 1;
  }
  if (!quiet) {
    for (const std::string& n : r.m_notes)
      c.out() << n << "\n";
    c.out() << r.summary() << "\n";
  }
  return 0;
}

int run_new(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  const std::string& dir = line.m_operands[0];
  std::string name;
  if (const std::string* v = line.value("--name"))
    name = *v;
  else {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/')
      d.pop_back();
    name = d.substr(d.rfind('/') == std::string::npos ? 0 : d.rfind('/') + 1);
  }
  if (name.empty() || name == "." || name == "..")
    throw usage_error{"give the issue a name with --name"};
  new_issue(dir, name);
  c.out() << dir << ": a new issue '" << name
          << "'; build it with: tyissue build " << dir << "\n";
  return 0;
}

int run_build(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  const build_report r = build_issue(line.m_operands[0], options_of(line));
  return print(c, r, line.has("--quiet"));
}

int s_stop_pipe[2] = {-1, -1};
void on_stop_signal(int) {
  const char b = 1;
  if (write(s_stop_pipe[1], &b, 1) < 0) {
  }
}

int run_watch(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  watch_options w;
  if (const std::string* v = line.value("--builds")) {
    char* end = nullptr;
    const long n = strtol(v->c_str(), &end, 10);
    if (v->empty() || *end || n < 1 || n > 1000000)
      throw usage_error{"--builds takes a number from 1 to 1000000, not '" +
                        *v + "'"};
    w.m_builds_max = (size_t)n;
  }
  if (s_stop_pipe[0] < 0 && pipe2(s_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw tool_error(std::string("cannot watch: ") + strerror(errno));
  // A stop asked for before this watch is not this watch's.
  for (char b; read(s_stop_pipe[0], &b, 1) > 0;) {
  }
  struct sigaction sa = {}, old_int = {}, old_term = {};
  sa.sa_handler = on_stop_signal;
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  w.m_stop_fd = s_stop_pipe[0];
  int status = 0;
  const std::string dir = line.m_operands[0];
  try {
    watch_issue(dir, options_of(line), w, [&](const build_report& r) {
      char stamp[16];
      const time_t now = time(nullptr);
      strftime(stamp, sizeof stamp, "%H:%M:%S", localtime(&now));
      c.out() << stamp << " " << r.summary() << "\n";
      c.out().flush();
      status = r.m_ok ? 0 : 1;
    });
  } catch (...) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    throw;
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  c.out() << "stopped watching " << dir << "\n";
  return status;
}

int run_check(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  const std::string& what = line.m_operands[0];
  if (is_dir(what)) {
    build_options o = options_of(line);
    o.m_previews = false;
    const build_report r = build_issue(what, o);
    return print(c, r, false);
  }
  if (line.has("--build-dir"))
    throw usage_error{"--build-dir belongs to a folder's check, not an "
                      "archive's"};
  const tycfg_tool::check_result r =
      tycfg_tool::check_archive(c.read_input(what), what);
  c.err() << r.format();
  return r.has_errors() ? 1 : 0;
}

const tool_cli::tool_spec c_tool = {
    "tyissue",
    c_usage,
    {{nullptr, "--name", true},
     {"-o", "--output", true},
     {nullptr, "--build-dir", true},
     {"-q", "--quiet", false},
     {nullptr, "--builds", true}},
    {
        {"new",
         "DIR",
         1,
         1,
         {"--name"},
         run_new,
         "writes a complete issue to start from"},
        {"build",
         "DIR",
         1,
         1,
         {"--output", "--build-dir", "--quiet"},
         run_build,
         "builds an issue's folder into its archive"},
        {"watch",
         "DIR",
         1,
         1,
         {"--output", "--build-dir", "--builds"},
         run_watch,
         "builds again on every save"},
        {"check",
         "DIR|ARCHIVE",
         1,
         1,
         {"--build-dir"},
         run_check,
         "checks an archive, or a folder's build, as the reader loads it"},
    }};

} // namespace

} // namespace tyissue_tool

int tyissue_main(const std::vector<std::string>& args, std::istream& in,
                 std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(tyissue_tool::c_tool, args, in, out, err);
}
