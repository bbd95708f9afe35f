/*
 * Turns an argument list into a checked command and runs it inside one frame that maps failures to
 * exit statuses. run_process notes whether standard output is a terminal before the tool starts,
 * because run_tool copies that process-wide flag into the context it builds. run_commands does its
 * parsing and command choice inside the body it hands to run_tool, so their usage errors are
 * caught there. The command reads, writes and reports through one tool_context, whose failed flag
 * and current file survive a throw and shape the final status and message.
 */
#include "common/tool_cli.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <new>
#include <unistd.h>

namespace tool_cli {

// The macro must expand to a string literal, since it initialises a char array.
const char c_version[] = TESSEL_VERSION;

namespace {

// Whether the process's standard output is a terminal, where pictures and
// archives would come out as noise.
bool s_stdout_is_terminal = false;

} // namespace

bool command_line::has(const std::string& key) const {
  return value(key) != nullptr;
}

const std::string* command_line::value(const std::string& key) const {
  // The scan runs on past a match, so "--width 3 --width 5" yields 5. The pointer aims into
  // m_options and holds only while that vector is unchanged.
  const std::string* found = nullptr;
  for (const auto& o : m_options)
    if (o.first == key)
      found = &o.second;
  return found;
}

std::vector<std::string> command_line::values(const std::string& key) const {
  std::vector<std::string> found;
  for (const auto& o : m_options)
    if (o.first == key)
      found.push_back(o.second);
  return found;
}

void command_line::allow_only(const std::vector<std::string>& allowed,
                              const std::string& where) const {
  // Options are compared by key, so an option with both spellings must be listed in allowed by its
  // long one.
  for (const auto& o : m_options) {
    bool ok = false;
    for (const std::string& a : allowed)
      ok = ok || a == o.first;
    if (!ok)
      throw usage_error{o.first + " does not belong to " + where};
  }
}

namespace {

const option_spec* find_option(const std::vector<option_spec>& options,
                               const std::string& spelling) {
  // Either spelling may be null and is tested before it is compared. The result points into
  // options, which must outlive its use.
  for (const option_spec& o : options)
    if ((o.m_short && spelling == o.m_short) ||
        (o.m_long && spelling == o.m_long))
      return &o;
  return nullptr;
}

bool is_help(const std::string& a) { return a == "--help" || a == "-h"; }

} // namespace

command_line parse(const std::vector<std::string>& args,
                   const std::vector<option_spec>& options) {
  command_line c;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      c.m_operands.insert(c.m_operands.end(), args.begin() + long(i) + 1,
                          args.end());
      break;
    }
    // An empty argument counts as an operand as well, while "-3" goes on to be read as a short
    // option.
    if (a.size() < 2 || a[0] != '-') {
      c.m_operands.push_back(a); // "-" included: it names a stream
      continue;
    }
    if (a[1] == '-') {
      // Only the first '=' splits: "--set=a=b" gives the spelling "--set" and the value "a=b", and
      // "--set=" gives an empty value.
      size_t eq = a.find('=');
      std::string spelling = a.substr(0, eq);
      const option_spec* o = find_option(options, spelling);
      if (!o)
        throw usage_error{"unknown option " + spelling};
      if (!o->m_takes_value) {
        if (eq != std::string::npos)
          throw usage_error{spelling + " takes no value"};
        // A flag is stored with an empty value, which is enough for has() to find it.
        c.m_options.emplace_back(o->key(), "");
      } else if (eq != std::string::npos) {
        c.m_options.emplace_back(o->key(), a.substr(eq + 1));
      } else {
        if (i + 1 >= args.size())
          throw usage_error{spelling + " needs a value"};
        // The next argument is taken whatever it looks like, even "--" or another option; the
        // increment keeps the loop from reading it again.
        c.m_options.emplace_back(o->key(), args[++i]);
      }
      continue;
    }
    // Short options: "-C dir", "-Cdir", or flags grouped as "-lv".
    for (size_t k = 1; k < a.size(); ++k) {
      std::string spelling = std::string("-") + a[k];
      const option_spec* o = find_option(options, spelling);
      if (!o)
        throw usage_error{"unknown option " + spelling};
      if (!o->m_takes_value) {
        c.m_options.emplace_back(o->key(), "");
        continue;
      }
      // The first option that takes a value ends the group: in "-lCdir", l is a flag and C gets
      // "dir". With nothing left in the group, the value is the next argument.
      if (k + 1 < a.size())
        c.m_options.emplace_back(o->key(), a.substr(k + 1));
      else if (i + 1 < args.size())
        c.m_options.emplace_back(o->key(), args[++i]);
      else
        throw usage_error{spelling + " needs a value"};
      break;
    }
  }
  return c;
}

void tool_context::error(const std::string& file, const std::string& message) {
  m_failed = true;
  m_err << m_name << ": " << (file.empty() ? "" : file + ": ") << message
        << "\n";
}

void tool_context::error(const tool_error& e) {
  error(e.names_file() ? e.file() : m_current, e.what());
}

void tool_context::warning(const std::string& file,
                           const std::string& message) {
  if (!m_quiet)
    m_err << m_name << ": " << (file.empty() ? "" : file + ": ")
          << "warning: " << message << "\n";
}

void tool_context::diagnose(const std::string& file, const diagnostic& d) {
  // Quiet drops warnings alone; an error is still printed and still fails the run.
  if (d.m_error)
    m_failed = true;
  else if (m_quiet)
    return;
  m_err << format_diagnostic(file, d) << "\n";
}

std::vector<uint8_t> tool_context::read_input(const std::string& path,
                                              uint64_t limit) {
  std::vector<uint8_t> bytes;
  // Set before any reading, so that an error thrown on the way is reported against this input.
  m_current = shown_input(path);
  if (!is_stream(path)) {
    std::string error;
    if (!tool_io::try_read_file(path, limit, &bytes, &error))
      throw tool_error(path, error);
    return bytes;
  }
  // The first read drains the stream, so a second "-" would find it empty; it is refused as a
  // usage error, exit 2.
  if (m_in_used)
    throw usage_error{"standard input ('-') can be read only once"};
  m_in_used = true;
  char chunk[65536];
  while (m_in) {
    // The last, short read sets the stream's fail state yet still delivers bytes, so gcount() is
    // used and the state is tested only afterwards.
    m_in.read(chunk, sizeof chunk);
    size_t n = size_t(m_in.gcount());
    // Tested before the chunk is appended, so bytes never outgrows limit; an input of exactly
    // limit bytes passes.
    if (bytes.size() + n > limit)
      throw tool_error(m_current, "more than the " + std::to_string(limit) +
                                      " bytes allowed here");
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  // Reaching the end sets eof and fail but not bad, so this catches real read errors only.
  if (m_in.bad())
    throw tool_error(m_current, "cannot read");
  return bytes;
}

void tool_context::write_output(const std::string& path,
                                const std::vector<uint8_t>& bytes) {
  m_current = shown_output(path);
  if (!is_stream(path)) {
    std::string error;
    if (!tool_io::try_write_file_atomic(path, bytes, &error))
      throw tool_error(path, error);
    return;
  }
  if (m_out_is_terminal)
    throw tool_error(m_current, "is a terminal; send it to a file or a pipe");
  m_out_holds_data = true;
  // A failed write is not tested here: it leaves the stream in a failed state, which the flush at
  // the end of run_tool turns into exit 1.
  m_out.write(reinterpret_cast<const char*>(bytes.data()),
              std::streamsize(bytes.size()));
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The first vsnprintf only measures and uses up args, so the second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string s(size_t(n < 0 ? 0 : n), '\0');
  // The size counts the terminating null, which lands on the string's own terminator. When
  // measuring failed, s is empty and stays so.
  vsnprintf(&s[0], s.size() + 1, fmt, again);
  va_end(again);
  return s;
}

void refuse_output_over_input(const std::string& output,
                              const std::vector<std::string>& inputs) {
  if (is_stream(output))
    return;
  for (const std::string& in : inputs)
    if (!is_stream(in) && tool_io::same_file(in, output))
      throw tool_error(output, "is the input file too; give the output "
                               "another name");
}

int run_tool(const char* name, const char* usage,
             const std::vector<std::string>& args, std::istream& in,
             std::ostream& out, std::ostream& err, const tool_body_t& body) {
  // This runs before the options are parsed, so help and version are answered even when other
  // arguments are wrong.
  for (const std::string& a : args) {
    if (a == "--")
      break;
    if (is_help(a)) {
      out << usage;
      return out.flush() ? 0 : 1;
    }
    if (a == "--version") {
      out << name << " (Tessel) " << c_version << "\n";
      return out.flush() ? 0 : 1;
    }
  }
  tool_context context(name, in, out, err);
  // The addresses are compared so that a caller passing its own stream, such as a string stream,
  // is not refused when the process happens to run in a terminal.
  context.m_out_is_terminal = s_stdout_is_terminal && &out == &std::cout;
  int status = 0;
  try {
    status = body(context, args);
  } catch (const usage_error& e) {
    err << name << ": " << e.m_message << "\nTry '" << name << " --help'.\n";
    return 2;
  } catch (const tool_error& e) {
    // The status is still 0 here; error() sets the failed flag, and the last line raises the
    // status to 1.
    context.error(e);
  } catch (const std::bad_alloc&) {
    context.error("", "out of memory");
  } catch (const std::exception& e) {
    // A fault of the tool, not of the input: still no crash, and exit 1.
    context.error("", std::string("internal error: ") + e.what());
  }
  // `list > /dev/full` must not look like success.
  if (!out.flush()) {
    err << name << ": cannot write to standard output\n";
    return 1;
  }
  // A nonzero status from the body stands: 3 with errors reported stays 3, while 0 becomes 1.
  return context.failed() && status == 0 ? 1 : status;
}

namespace {

const command_spec& pick_command(const tool_spec& tool, command_line* line) {
  const command_spec* picked = nullptr;
  // A tool without command words keeps its first operand, which would otherwise be taken as the
  // command.
  if (tool.m_commands.size() == 1 && !tool.m_commands[0].m_name) {
    picked = &tool.m_commands[0];
  } else {
    if (line->m_operands.empty())
      throw usage_error{"no command given"};
    // The word is copied before it is erased, so "render a b" leaves the operands a and b, and the
    // count below excludes the word.
    line->m_command = line->m_operands[0];
    line->m_operands.erase(line->m_operands.begin());
    for (const command_spec& c : tool.m_commands)
      if (c.m_name && line->m_command == c.m_name)
        picked = &c;
    if (!picked)
      throw usage_error{"unknown command '" + line->m_command + "'"};
  }
  const std::string where = picked->m_name ? picked->m_name : tool.m_name;
  line->allow_only(picked->m_options, where);
  // Both bounds are inclusive; c_any is the largest size_t, so no count exceeds it.
  size_t n = line->m_operands.size();
  if (n < picked->m_operands_min || n > picked->m_operands_max)
    throw usage_error{where + " takes " + picked->m_operands + " (it " +
                      picked->m_help + ")"};
  return *picked;
}

} // namespace

int run_commands(const tool_spec& tool, const std::vector<std::string>& args,
                 std::istream& in, std::ostream& out, std::ostream& err) {
  // The lambda may hold tool by reference because run_tool calls it before returning.
  return run_tool(
      tool.m_name, tool.m_usage, args, in, out, err,
      [&tool](tool_context& context, const std::vector<std::string>& given) {
        command_line line = parse(given, tool.m_options);
        const command_spec& c = pick_command(tool, &line);
        return c.m_run(context, line);
      });
}

int run_process(int argc, char** argv,
                int (*tool_main)(const std::vector<std::string>& args,
                                 std::istream& in, std::ostream& out,
                                 std::ostream& err)) {
  // Skips the program's name, so argc must be at least 1.
  std::vector<std::string> args(argv + 1, argv + argc);
  s_stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
  return tool_main(args, std::cin, std::cout, std::cerr);
}

} // namespace tool_cli
