#include "tycfg/tycfg_cli.h"

#include "common/toml_guard.h"
#include "common/tool_cli.h"
#include "tycfg/cfg_check.h"
#include "tycfg/cfg_source.h"

namespace tycfg_tool {

namespace {

const char c_usage[] =
    "usage: tycfg compile IN.toml OUT.cfg\n"
    "       tycfg decompile IN.cfg [OUT.toml]\n"
    "       tycfg check ARCHIVE\n"
    "       tycfg --help | --version\n"
    "\n"
    "compile    turns the TOML source of \"menu.cfg\" (a file with\n"
    "           [[sections]]) or of a section (a title and [[articles]])\n"
    "           into the binary file the reader loads; refuses what check\n"
    "           would reject, naming file, line, column and key\n"
    "decompile  turns a binary file back into TOML source (to standard\n"
    "           output without OUT.toml); compiling that source gives back\n"
    "           the same bytes\n"
    "check      loads ARCHIVE as the reader does and reports every problem\n"
    "           that would stop the reader or show something broken, and\n"
    "           how much of the reader's string pool the sections take\n"
    "'-' names standard input or output; '--' ends the options. Exit\n"
    "status: 0 done (warnings only), 1 an input has an error (nothing is\n"
    "written), 2 the command line is wrong.\n";

// The name a report gives a file.
std::string shown(const std::string& path) {
  // Used for inputs only, so a stream is always named as standard input.
  return tool_cli::is_stream(path) ? "<stdin>" : path;
}

using tool_fs::text_of;

// Prints the findings; true when there is no error among them.
bool print(tool_cli::tool_context& c, const std::string& findings,
           bool errors) {
  c.err() << findings;
  return !errors;
}

int compile(tool_cli::tool_context& c, const std::string& in_path,
            const std::string& out_path) {
  const compile_result r =
      compile_toml(text_of(c.read_input(in_path, tool_toml::c_toml_size_max)),
                   shown(in_path));
  // Warnings are printed too but do not stop the write; an error returns before the output is
  // touched.
  if (!print(c, r.m_report.format(), !r.ok()))
    return 1;
  c.write_output(out_path, r.m_bytes);
  return 0;
}

int decompile(tool_cli::tool_context& c, const std::string& in_path,
              const std::string& out_path) {
  const bytes_t bytes = c.read_input(in_path);
  report r;
  r.m_file = shown(in_path);
  source s;
  std::string text;
  // The writer runs only on a source that decoded, and both steps report into the same r.
  if (!try_decode(bytes, &s, &r) || !try_write_toml(s, &text, &r)) {
    print(c, r.format(), true);
    return 1;
  }
  // What compile would refuse is said, but the source is still written:
  // it is how an editor mends the file.
  lint(s, &r);
  // lint has to run after try_write_toml, which fails when the report holds an error. Clearing the
  // marks here turns its findings into remarks, and the status stays 0.
  for (auto& d : r.m_items)
    d.m_error = false;
  print(c, r.format(), false);
  // The source is text, to be read on a terminal as well as piped.
  if (tool_cli::is_stream(out_path))
    c.out() << text;
  else
    c.write_output(out_path, bytes_t(text.begin(), text.end()));
  return 0;
}

int check(tool_cli::tool_context& c, const std::string& archive) {
  const check_result result =
      check_archive(c.read_input(archive), shown(archive));
  return print(c, result.format(), result.has_errors()) ? 0 : 1;
}

const tool_cli::tool_spec c_tool = {
    "tycfg",
    c_usage,
    {},
    {
        {"compile",
         "IN.toml OUT.cfg",
         2,
         2,
         {},
         [](tool_cli::tool_context& c, const tool_cli::command_line& line) {
           return compile(c, line.m_operands[0], line.m_operands[1]);
         },
         "turns a TOML source into a configuration file"},
        {"decompile",
         "IN.cfg [OUT.toml]",
         1,
         2,
         {},
         [](tool_cli::tool_context& c, const tool_cli::command_line& line) {
           const std::vector<std::string>& files = line.m_operands;
           return decompile(c, files[0], files.size() == 2 ? files[1] : "-");
         },
         "turns a configuration file back into TOML"},
        {"check",
         "ARCHIVE",
         1,
         1,
         {},
         [](tool_cli::tool_context& c, const tool_cli::command_line& line) {
           return check(c, line.m_operands[0]);
         },
         "checks an archive as the reader loads it"},
    }};

} // namespace

} // namespace tycfg_tool

int tycfg_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(tycfg_tool::c_tool, args, in, out, err);
}
