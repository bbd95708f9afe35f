/*
 * Parses each tyissue command line into options, calls the library function that does the work and
 * turns its report into text and an exit status. The table c_tool ties every command to its
 * handler and options, and tyissue_main gives it to tool_cli::run_commands. Handlers return 0 or 1
 * and throw usage_error for arguments they cannot use. build, watch, serve and the check of a
 * folder share options_of, so the output paths are tested in one place. watch and serve run inside
 * until_signalled, which turns signals into bytes on a pipe kept for the whole process.
 */
#include "tyissue/tyissue_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>

#include "common/tool_cli.h"
#include "common/tool_fs.h"
#include "common/tool_process.h"
#include "common/tool_text.h"
#include "tycfg/cfg_check.h"
#include "tyissue/issue_build.h"
#include "tyissue/issue_new.h"
#include "tyissue/issue_publish.h"
#include "tyissue/issue_serve.h"
#include "tyissue/issue_watch.h"

namespace tyissue_tool {

namespace {

using tool_cli::tool_error;
using tool_cli::usage_error;

// Has to agree with c_tool and the handlers: a new option needs its text here, an entry in
// c_tool's option table and its name in the list of each command that takes it.
const char c_usage[] =
    "usage: tyissue new DIR [--name NAME]\n"
    "       tyissue build DIR [-o ARCHIVE] [--build-dir BUILD] [-q|-v]\n"
    "       tyissue watch DIR [-o ARCHIVE] [--build-dir BUILD] [--builds N]\n"
    "                     [-v]\n"
    "       tyissue serve DIR [--port N] [--site SITE] [-o ARCHIVE]\n"
    "                     [--build-dir BUILD] [--builds N] [-v]\n"
    "       tyissue check DIR|ARCHIVE [--build-dir BUILD] [-v]\n"
    "       tyissue publish DIR... -o SITE [--base-url URL] [--title NAME]\n"
    "                       [--site READER] [--build-dir BUILD] [-q]\n"
    "       tyissue --help | --version\n"
    "\n"
    "new    writes a complete issue into DIR (new or empty): menu.toml\n"
    "       naming it NAME (default: the folder's name), the seven section\n"
    "       folders with section.toml, theme.toml and a placeholder article,\n"
    "       and the quit question and the lists' footers and bands as XBin;\n"
    "       the pictures of names (logos, cover, goodbye, menu card,\n"
    "       overlays, list headers) every build draws from the names\n"
    "build  builds the issue in DIR into ARCHIVE (default BUILD/tessel.tya;\n"
    "       BUILD defaults to DIR/build): pictures, articles, configuration,\n"
    "       the archive, the whole-archive check, then previews of every\n"
    "       screen in BUILD/preview. Only what changed is made again. Every\n"
    "       error is reported against the editor's files; a failed build\n"
    "       leaves the last good archive and previews as they were. -q\n"
    "       prints errors only. It runs the command issue.toml names as\n"
    "       its generator, if any. Only the files the issue uses are read;\n"
    "       -v lists the others, and how much of the reader's room for the\n"
    "       lists' titles and bylines the issue takes\n"
    "watch  builds, then builds again on every save, one line a build;\n"
    "       stops on Ctrl-C (SIGINT) or SIGTERM, or after N builds\n"
    "serve  watches as watch does and serves the web reader with the last\n"
    "       good archive at http://127.0.0.1:N/ (default 8000; 0 picks a free\n"
    "       port), to this machine only; the open page reloads itself, at\n"
    "       the intro, when a build changes the archive, and shows a failed\n"
    "       build's error. SITE is the page scripts/build-web makes (default:\n"
    "       PREFIX/share/tessel/web beside an installed tyissue, else the\n"
    "       checkout's build/web-site beside a tyissue in build/PRESET/bin)\n"
    "check  checks ARCHIVE as the reader loads it, or builds DIR and checks\n"
    "       its archive against the editor's files, never running its\n"
    "       generator\n"
    "publish builds each issue folder and writes one static site into SITE:\n"
    "       an index of the issues newest first (by number, date, then the\n"
    "       order given; issue.toml's number, date and description) with\n"
    "       their covers, a reader page per issue in SITE/ISSUE/ sharing one\n"
    "       copy of the web reader (READER, found as serve finds SITE),\n"
    "       every article as HTML, feed.xml (Atom) and sitemap.xml. Links\n"
    "       are relative; URL, where the site will be, makes the feed's,\n"
    "       the sitemap's and the link previews' addresses absolute. Files\n"
    "       already as they would be written are left alone. Each issue\n"
    "       is built in BUILD/ISSUE, or its own DIR/build\n"
    "Exit status: 0 done, 1 the issue has an error, 2 a usage error.\n";

using tool_fs::is_dir;

// Shared by the commands that work on one folder. It reads operand 0 without testing for it, so
// each caller's entry in c_tool must ask for at least one operand.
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
  // Comes after both output paths are set, because the test needs them together with the issue's
  // folder. An empty answer means no objection; otherwise the text is the error itself.
  const std::string unsafe = unsafe_outputs(line.m_operands[0], o);
  // A path can hold control characters, which are escaped so that they do not act on the terminal
  // that shows the message.
  if (!unsafe.empty())
    throw usage_error{tool_text::escaped_controls(unsafe)};
  return o;
}

// The files the build did not read, with -v.
void print_unused(tool_cli::tool_context& c, const build_report& r,
                  const tool_cli::command_line& line) {
  if (!line.has("--verbose"))
    return;
  for (const std::string& f : r.m_unused)
    c.out() << "not used: " << tool_text::escaped_controls(f) << "\n";
}

// A build's progress on one line of a terminal, rewritten in place, once
// the build has taken longer than a second; nothing elsewhere, and nothing
// with -q.
class progress_line {
public:
  // The stream's address is compared as well as the terminal tested: a caller may pass its own
  // stream as err, and then what STDERR_FILENO is connected to says nothing about that stream.
  progress_line(tool_cli::tool_context& c, const tool_cli::command_line& line)
      : m_err(c.err()), m_on(&c.err() == &std::cerr && isatty(STDERR_FILENO) &&
                             !line.has("--quiet")),
        m_start(std::chrono::steady_clock::now()) {}
  // Whatever is printed after this object's scope starts on an empty line, also when a build
  // leaves by an exception.
  ~progress_line() { clear(); }

  // The callback keeps a pointer to this object, so the object must outlive every build made with
  // these options. When progress is off, m_progress is left as it was.
  void attach(build_options* o) {
    if (m_on)
      o->m_progress = [this](const std::string& stage, size_t done,
                             size_t total) { show(stage, done, total); };
  }
  void show(const std::string& stage, size_t done, size_t total) {
    // Each build of a watch starts the second again.
    if (stage == c_stage_sources)
      m_start = std::chrono::steady_clock::now();
    // A report 0.4 s into a build draws nothing, one at 1.2 s does. The time is tested only when a
    // report arrives, so a long silent stage shows nothing new until the next one.
    if (std::chrono::steady_clock::now() - m_start < std::chrono::seconds(1))
      return;
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so a short text leaves no tail of a longer one before it.
    m_err << "\r\x1b[K" << progress_text(stage, done, total) << std::flush;
    m_shown = true;
  }
  // Can be called at any time and more than once: without a drawn line it writes nothing, so no
  // escape sequence reaches a stream that showed no progress.
  void clear() {
    if (m_shown)
      m_err << "\r\x1b[K" << std::flush;
    m_shown = false;
  }

private:
  std::ostream& m_err;
  bool m_on, m_shown = false;
  // On the steady clock, so that setting the system's time during a build neither hides nor
  // hastens the line.
  std::chrono::steady_clock::time_point m_start;
};

// Prints the warnings and errors of a run, and "N error(s)".
std::string print_findings(tool_cli::tool_context& c,
                           const std::vector<std::string>& warnings,
                           const std::vector<std::string>& errors) {
  for (const std::string& w : warnings)
    c.err() << w << "\n";
  for (const std::string& e : errors)
    c.err() << e << "\n";
  // The count is returned, not printed, so that run_publish can put it at the end of its own
  // sentence: "1 error", but "0 errors" and "2 errors".
  return std::to_string(errors.size()) +
         (errors.size() == 1 ? " error" : " errors");
}

// Prints a build's findings; the status it gives.
int print(tool_cli::tool_context& c, const build_report& r, bool quiet,
          bool verbose) {
  // Comes before any test of quiet: warnings and errors are printed either way, and quiet drops
  // only the notes and the summary.
  print_findings(c, r.m_warnings, r.m_errors);
  // The message depends on m_kept_previous, which tells the editor whether an earlier archive is
  // still there to use or none was written at all.
  if (!r.m_ok) {
    c.err() << "tyissue: the build failed with " << r.m_error_count
            << (r.m_error_count == 1 ? " error" : " errors")
            << (r.m_kept_previous ? "; the last good archive " + r.m_archive +
                                        " and its previews are as they were"
                                  : "; no archive was written")
            << "\n";
    return 1;
  }
  if (!quiet) {
    for (const std::string& n : r.m_notes)
      if (verbose)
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
    // "issues/may/" loses its last slash and gives the name "may"; without this step the part
    // after the last slash would be empty. The size test keeps "/" itself, whose name then comes
    // out empty and is refused below.
    while (d.size() > 1 && d.back() == '/')
      d.pop_back();
    name = d.substr(d.rfind('/') == std::string::npos ? 0 : d.rfind('/') + 1);
  }
  // Tests a name given with --name as well as one taken from the folder. "tyissue new ." ends
  // here, since "." says nothing about what the issue is called.
  if (name.empty() || name == "." || name == "..")
    throw usage_error{"give the issue a name with --name"};
  new_issue(dir, name);
  c.out() << dir << ": a new issue '" << name
          << "'; build it with: tyissue build " << dir << "\n";
  return 0;
}

// A signal that ends a build ends its generator first.
void on_fatal_signal(int signal) {
  // Has to come before the signal is raised again, which ends this process: the generator is a
  // process of its own and could go on running.
  tool_process::kill_running_command();
  ::signal(signal, SIG_DFL);
  // With the default action back in place the process ends by the signal itself, so a parent shell
  // sees an interrupted command and not an ordinary exit status. The signal is blocked while its
  // handler runs and takes effect on return.
  raise(signal);
}

// Builds with SIGINT, SIGTERM and SIGHUP ending the generator with tyissue.
build_report build_until_signalled(const std::string& dir,
                                   const build_options& o) {
  // Only run_build needs this. watch and serve take SIGINT and SIGTERM through the stop pipe, and
  // the check of a folder runs no generator. old[i] keeps the earlier action of signals[i].
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction sa = {}, old[3] = {};
  sa.sa_handler = on_fatal_signal;
  for (int i = 0; i < 3; i++)
    sigaction(signals[i], &sa, &old[i]);
  const build_report r = build_issue(dir, o);
  for (int i = 0; i < 3; i++)
    sigaction(signals[i], &old[i], nullptr);
  return r;
}

int run_build(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  build_options o = options_of(line);
  build_report r;
  {
    // The inner block ends the progress line before anything is printed below; the destructor
    // erases it, so the findings do not start in the middle of it. The report is declared outside
    // to outlive the block.
    progress_line progress(c, line);
    progress.attach(&o);
    r = build_until_signalled(line.m_operands[0], o);
  }
  print_unused(c, r, line);
  return print(c, r, line.has("--quiet"), line.has("--verbose"));
}

// The read end is [0] and the write end [1]. Both are -1 until until_signalled first runs, then
// stay open for the life of the process, so the handler does not meet a closed descriptor. A
// handler takes no argument of ours, hence the global.
int s_stop_pipe[2] = {-1, -1};
void on_stop_signal(int) {
  const char b = 1;
  // write may be called from a signal handler, where most library functions may not. A failure is
  // ignored: if the pipe is full, bytes that ask for the stop are already waiting in it. The empty
  // branch only uses the result.
  if (write(s_stop_pipe[1], &b, 1) < 0) {
  }
}

// The --builds limit of watch and serve.
size_t builds_max_of(const tool_cli::command_line& line) {
  // Without the option the answer is 0, which watch_options reads as no limit. A typed 0 is
  // therefore refused and does not quietly mean "forever".
  const std::string* v = line.value("--builds");
  if (!v)
    return 0;
  char* end = nullptr;
  const long n = strtol(v->c_str(), &end, 10);
  // "12x" fails because end stops at the x. An empty value would leave end at the terminator and
  // look complete, so it is tested by itself. A number too big for long is clamped by strtol and
  // fails the upper limit.
  if (v->empty() || *end || n < 1 || n > 1000000)
    throw usage_error{"--builds takes a number from 1 to 1000000, not '" + *v +
                      "'"};
  return (size_t)n;
}

// Runs loop with SIGINT and SIGTERM turned into a write to the stop pipe
// whose end it is given, as long as it runs.
void until_signalled(const std::function<void(int stop_fd)>& loop) {
  // Made on the first call and used again by later ones. O_NONBLOCK lets the emptying loop below
  // end once nothing is left and keeps the handler's write from blocking; O_CLOEXEC keeps the pipe
  // out of programs a build starts.
  if (s_stop_pipe[0] < 0 && pipe2(s_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw tool_error(std::string("cannot watch: ") + strerror(errno));
  // A stop asked for before this loop is not this loop's.
  for (char b; read(s_stop_pipe[0], &b, 1) > 0;) {
  }
  // The handlers go in only after the pipe is emptied. The other way round, a signal arriving in
  // between would have its byte thrown away and the loop would not hear of it.
  struct sigaction sa = {}, old_int = {}, old_term = {};
  sa.sa_handler = on_stop_signal;
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  // A destructor puts the earlier actions back whether loop returns or throws. It holds
  // references, so old_int and old_term must be declared before it and thus be destroyed after it.
  struct restore_at_end {
    const struct sigaction &m_int, &m_term;
    ~restore_at_end() {
      sigaction(SIGINT, &m_int, nullptr);
      sigaction(SIGTERM, &m_term, nullptr);
    }
  } restore{old_int, old_term};
  loop(s_stop_pipe[0]);
}

// One line a build, with its time.
void print_build_line(tool_cli::tool_context& c, const build_report& r) {
  // "HH:MM:SS" takes 8 characters and a terminator, so 16 bytes are enough.
  char stamp[16];
  const time_t now = time(nullptr);
  strftime(stamp, sizeof stamp, "%H:%M:%S", localtime(&now));
  c.out() << stamp << " " << r.summary() << "\n";
  // The next line may be hours away. When the output is a pipe or a file, this one would otherwise
  // sit in the buffer until then.
  c.out().flush();
}

int run_watch(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  watch_options w;
  // Read before the first build, so that a bad number is reported at once.
  w.m_builds_max = builds_max_of(line);
  // Holds the result of the latest build, not the worst: a failure followed by a good build ends
  // with 0, and a good build followed by a failure with 1.
  int status = 0;
  const std::string dir = line.m_operands[0];
  build_options o = options_of(line);
  progress_line progress(c, line);
  progress.attach(&o);
  until_signalled([&](int stop_fd) {
    // The descriptor is known only inside until_signalled, so this last field is filled in here,
    // before the options are used.
    w.m_stop_fd = stop_fd;
    watch_issue(dir, o, w, [&](const build_report& r) {
      // The progress is on the error stream and the lines below on the output; on one terminal
      // they would run together unless the progress is erased first.
      progress.clear();
      print_unused(c, r, line);
      print_build_line(c, r);
      status = r.m_ok ? 0 : 1;
    });
  });
  c.out() << "stopped watching " << dir << "\n";
  return status;
}

int run_serve(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  serve_options s;
  s.m_watch.m_builds_max = builds_max_of(line);
  if (const std::string* v = line.value("--port")) {
    char* end = nullptr;
    const long n = strtol(v->c_str(), &end, 10);
    // Unlike --builds, 0 is allowed here and asks for a free port. The upper limit is what makes
    // the cast to 16 bits below lossless.
    if (v->empty() || *end || n < 0 || n > 65535)
      throw usage_error{"--port takes a number from 0 to 65535, not '" + *v +
                        "'"};
    s.m_port = (uint16_t)n;
  }
  const std::string* site = line.value("--site");
  s.m_site_dir = find_site(site ? *site : "");
  const std::string dir = line.m_operands[0];
  build_options o = options_of(line);
  progress_line progress(c, line);
  progress.attach(&o);
  int status = 0;
  until_signalled([&](int stop_fd) {
    s.m_watch.m_stop_fd = stop_fd;
    serve_issue(
        dir, o, s,
        [&](const std::string& url) {
          // The address comes from the callback and is not put together from m_port, which for
          // port 0 does not say which port was taken.
          c.out() << "serving " << dir << " at " << url
                  << " (the web reader in " << s.m_site_dir
                  << "); Ctrl-C stops\n";
          c.out().flush();
        },
        [&](const build_report& r) {
          // Does the same for each build as run_watch does: erase the progress, print the lines,
          // remember the latest status for the exit.
          progress.clear();
          print_unused(c, r, line);
          print_build_line(c, r);
          status = r.m_ok ? 0 : 1;
        });
  });
  c.out() << "stopped serving " << dir << "\n";
  return status;
}

int run_check(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  const std::string& what = line.m_operands[0];
  // The file system decides which check runs, not the spelling: an existing folder is built and
  // checked, and anything else is read as an archive through read_input.
  if (is_dir(what)) {
    build_options o = options_of(line);
    // A check is after the findings alone, so it draws no previews, and it must not run a command
    // that the issue's folder names.
    o.m_previews = false;
    o.m_run_generator = false;
    const build_report r = build_issue(what, o);
    print_unused(c, r, line);
    // Neither quiet nor verbose follows the command line here: a check prints its notes and
    // summary regardless, and --verbose only adds the unused files above.
    return print(c, r, false, true);
  }
  // c_tool accepts --build-dir for check whatever the operand is, so the form that builds nothing
  // has to refuse it itself.
  if (line.has("--build-dir"))
    throw usage_error{"--build-dir belongs to a folder's check, not an "
                      "archive's"};
  const tycfg_tool::check_result r =
      tycfg_tool::check_archive(c.read_input(what), what);
  c.err() << r.format();
  return r.has_errors() ? 1 : 0;
}

int run_publish(tool_cli::tool_context& c, const tool_cli::command_line& line) {
  publish_options p;
  p.m_issue_dirs = line.m_operands;
  // publish does not go through options_of, which looks at one folder's outputs, so it repeats the
  // test for standard input over all its folders.
  for (const std::string& s : p.m_issue_dirs)
    if (tool_cli::is_stream(s))
      throw usage_error{"DIR is a folder, not standard input"};
  // For publish --output names the site's folder, not an archive, and it is required. The option
  // table has no way to say so, hence the test here.
  const std::string* out = line.value("--output");
  if (!out || out->empty() || tool_cli::is_stream(*out))
    throw usage_error{"publish writes the site into a folder: -o SITE"};
  p.m_site_dir = *out;
  if (const std::string* v = line.value("--base-url")) {
    p.m_base_url = *v;
    // rfind with position 0 can match only at the start, which makes it a prefix test. Passing it
    // also proves the address is not empty, so back() below is valid.
    if (p.m_base_url.rfind("https://", 0) != 0 &&
        p.m_base_url.rfind("http://", 0) != 0)
      throw usage_error{"--base-url is an absolute address, "
                        "https://example.org/magazine/, not '" +
                        *v + "'"};
    if (p.m_base_url.back() != '/')
      p.m_base_url += '/';
  }
  if (const std::string* v = line.value("--title"))
    p.m_title = *v;
  if (const std::string* v = line.value("--build-dir"))
    p.m_build_root = *v;
  // --site is the web reader's page, as for serve, and not the folder written to, which is
  // --output.
  const std::string* reader = line.value("--site");
  p.m_reader_dir = find_site(reader ? *reader : "");
  c.set_quiet(line.has("--quiet"));
  const publish_report r = publish_site(p);
  const std::string errors = print_findings(c, r.m_warnings, r.m_errors);
  if (!r.m_ok) {
    c.err() << "tyissue: nothing was published: " << errors << "\n";
    return 1;
  }
  // Said only once the site is written: relative addresses are a limit of the result and not an
  // error, and the status stays 0.
  if (p.m_base_url.empty())
    c.warning(p.m_site_dir,
              "without --base-url the feed, the sitemap and the link previews "
              "hold relative addresses, which feed readers resolve but search "
              "engines and link previews may not");
  if (!line.has("--quiet"))
    c.out() << "published " << r.m_issues
            << (r.m_issues == 1 ? " issue" : " issues") << " and "
            << r.m_articles << " article pages into " << p.m_site_dir << ": "
            << r.m_written.size() << " files written, " << r.m_unchanged
            << " unchanged\n";
  return 0;
}

// The first list gives each option's short name, long name and whether it takes a value. Each
// command then has its least and most operands, the long names it accepts and its handler. The
// handlers read operand 0, or expect a folder, without testing, so the least number must stay 1.
const tool_cli::tool_spec c_tool = {
    "tyissue",
    c_usage,
    {{nullptr, "--name", true},
     {"-o", "--output", true},
     {nullptr, "--build-dir", true},
     {"-q", "--quiet", false},
     {"-v", "--verbose", false},
     {nullptr, "--builds", true},
     {nullptr, "--port", true},
     {nullptr, "--site", true},
     {nullptr, "--base-url", true},
     {nullptr, "--title", true}},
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
         {"--output", "--build-dir", "--quiet", "--verbose"},
         run_build,
         "builds an issue's folder into its archive"},
        {"watch",
         "DIR",
         1,
         1,
         {"--output", "--build-dir", "--builds", "--verbose"},
         run_watch,
         "builds again on every save"},
        {"serve",
         "DIR",
         1,
         1,
         {"--output", "--build-dir", "--builds", "--port", "--site",
          "--verbose"},
         run_serve,
         "serves the web reader with the issue, reloaded on every save"},
        {"check",
         "DIR|ARCHIVE",
         1,
         1,
         {"--build-dir", "--verbose"},
         run_check,
         "checks an archive, or a folder's build, as the reader loads it"},
        {"publish",
         "DIR... -o SITE",
         1,
         tool_cli::c_any,
         {"--output", "--base-url", "--title", "--site", "--build-dir",
          "--quiet"},
         run_publish,
         "writes every issue given as one static site"},
    }};

} // namespace

} // namespace tyissue_tool

int tyissue_main(const std::vector<std::string>& args, std::istream& in,
                 std::ostream& out, std::ostream& err) {
  // The caller's streams are passed on and std::cout is not used directly, so a test can collect
  // the output; progress_line sees the different stream and stays silent.
  return tool_cli::run_commands(tyissue_tool::c_tool, args, in, out, err);
}
