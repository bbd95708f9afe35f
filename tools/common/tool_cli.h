// The command-line skeleton every authoring tool shares, so that all of
// them behave alike:
//   - `--help`/`-h` print the usage to standard output and exit 0,
//     `--version` prints the version;
//   - a usage error prints one line and "Try 'TOOL --help'." and exits 2;
//   - a bad input or output prints "TOOL: FILE: reason" and exits 1;
//   - `--` ends the options, `-` names standard input or output;
//   - standard output is flushed and checked before a success is reported.
// A tool is a function `int TOOL_main(args, in, out, err)` that hands its
// command table to `run_commands`; tests call it in-process with string
// streams.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "common/tool_diagnostic.h"
#include "common/tool_error.h"
#include "common/tool_file_io.h"

namespace tool_cli {

// The version every tool reports.
extern const char c_version[];

// One option a tool accepts: a short spelling ("-C"), a long one
// ("--width"), or both, and whether it takes a value.
struct option_spec {
  const char* m_short;
  const char* m_long;
  bool m_takes_value;
  // The name the parsed options are keyed by: the long spelling if any.
  const char* key() const { return m_long ? m_long : m_short; }
};

// A parsed command line: the operands in order, and the options given,
// keyed by option_spec::key(). parse() leaves the command word among the
// operands; run_commands() moves it to m_command.
struct command_line {
  std::string m_command;
  std::vector<std::string> m_operands;
  std::vector<std::pair<std::string, std::string>> m_options;

  bool has(const std::string& key) const;
  // The value given last, or nullptr.
  const std::string* value(const std::string& key) const;
  // Every value given, in order.
  std::vector<std::string> values(const std::string& key) const;
  // Throws usage_error when an option given is not among allowed,
  // saying it belongs elsewhere: "--scale belongs to render".
  void allow_only(const std::vector<std::string>& allowed,
                  const std::string& where) const;
};

// Splits args by the tool's options. Values come as "--width 3",
// "--width=3" or "-C dir"; flags without values may be grouped ("-lv").
// Throws usage_error for an unknown option or a missing value.
command_line parse(const std::vector<std::string>& args,
                   const std::vector<option_spec>& options);

// What a running tool reports through and reads and writes with.
class tool_context {
public:
  tool_context(const char* name, std::istream& in, std::ostream& out,
               std::ostream& err)
      : m_name(name), m_in(in), m_out(out), m_err(err) {}

  const char* name() const { return m_name; }
  std::ostream& out() { return m_out; }
  std::ostream& err() { return m_err; }

  // "TOOL: FILE: message" on standard error; the run then exits 1.
  void error(const std::string& file, const std::string& message);
  // The same for a caught tool_error: against the file it names, else
  // the current one.
  void error(const tool_error& e);
  // "TOOL: FILE: warning: message", unless quiet.
  void warning(const std::string& file, const std::string& message);
  // A finding in a source file, as "FILE:LINE:COLUMN: error: ..." (a
  // warning unless quiet); an error makes the run exit 1.
  void diagnose(const std::string& file, const diagnostic& d);
  void set_quiet(bool quiet) { m_quiet = quiet; }
  bool failed() const { return m_failed; }

  // The file a tool_error that names none is reported against, as messages
  // show it. read_input and write_output set it; a tool sets it for the
  // files it reads by other means.
  void set_current(const std::string& shown) { m_current = shown; }
  const std::string& current() const { return m_current; }

  // The whole input: standard input for "-", else the regular file at
  // path, of at most limit bytes. Throws tool_error naming the path.
  std::vector<uint8_t> read_input(const std::string& path,
                                  uint64_t limit = tool_io::c_input_size_max);
  // Writes the output: to standard output for "-", else through a
  // temporary file renamed over path. Throws tool_error naming the path.
  void write_output(const std::string& path, const std::vector<uint8_t>& bytes);
  // Whether standard output carries data, so that reports must not go
  // there.
  bool out_holds_data() const { return m_out_holds_data; }

  // Set by run_tool when the process's standard output is a terminal:
  // data for "-" is then refused rather than shown as noise.
  bool m_out_is_terminal = false;

private:
  const char* m_name;
  std::istream& m_in;
  std::ostream& m_out;
  std::ostream& m_err;
  bool m_quiet = false;
  bool m_failed = false;
  bool m_in_used = false;
  bool m_out_holds_data = false;
  std::string m_current;
};

// printf into a string, for the tools' tables and messages.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What names a stream on the command line.
inline bool is_stream(const std::string& path) { return path == "-"; }
// How messages name a file: a stream by what it is.
inline std::string shown_input(const std::string& path) {
  return is_stream(path) ? "standard input" : path;
}
inline std::string shown_output(const std::string& path) {
  return is_stream(path) ? "standard output" : path;
}

// Throws tool_error when the output is one of the inputs, under any name:
// writing it would lose that input before anyone noticed. A stream never
// clashes.
void refuse_output_over_input(const std::string& output,
                              const std::vector<std::string>& inputs);

typedef std::function<int(tool_context& context,
                          const std::vector<std::string>& args)>
    tool_body_t;

// Runs a tool: answers --help, -h and --version (anywhere before "--")
// with usage and version, else calls body, turning usage_error into exit
// 2, and tool_error or any other exception into exit 1. The status is
// body's, raised to 1 when an error was reported or standard output could
// not be written.
int run_tool(const char* name, const char* usage,
             const std::vector<std::string>& args, std::istream& in,
             std::ostream& out, std::ostream& err, const tool_body_t& body);

// No upper bound on a command's operands.
const size_t c_any = size_t(-1);

typedef std::function<int(tool_context& context, const command_line& line)>
    command_body_t;

// One command of a tool's table: `tbm convert IN OUT.tbm`.
struct command_spec {
  const char* m_name;     // nullptr for a tool without command words
  const char* m_operands; // as the usage writes them: "IN OUT.tbm"
  size_t m_operands_min;
  size_t m_operands_max; // c_any for no limit
  // The keys (option_spec::key()) of the options it takes.
  std::vector<std::string> m_options;
  command_body_t m_run;
  // What it does, in a few words after "it", for the usage error of a
  // wrong count of operands: "render takes IN OUT.png (it draws ...)".
  const char* m_help;
};

// What a tool declares: its name, its --help text, every option any of
// its commands takes, and the commands.
struct tool_spec {
  const char* m_name;
  const char* m_usage;
  std::vector<option_spec> m_options;
  std::vector<command_spec> m_commands;
};

// run_tool over a command table: parses the options, picks the command by
// its word (or the one command of a tool without words), refuses options
// it does not take and a wrong count of operands, then runs it.
int run_commands(const tool_spec& tool, const std::vector<std::string>& args,
                 std::istream& in, std::ostream& out, std::ostream& err);

// For a tool's main(): runs tool_main on the process's arguments and
// standard streams.
int run_process(int argc, char** argv,
                int (*tool_main)(const std::vector<std::string>& args,
                                 std::istream& in, std::ostream& out,
                                 std::ostream& err));

} // namespace tool_cli
