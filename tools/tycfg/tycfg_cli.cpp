#include "tycfg_cli.h"

#include <iostream>
#include <iterator>

#include "cfg_check.h"
#include "cfg_source.h"
#include "tool_file_io.h"

namespace tycfg {

namespace {

const char c_version[] = "tycfg 0.1\n";

const char c_usage[] =
    "usage: tycfg compile IN.toml OUT.cfg\n"
    "       tycfg decompile IN.cfg [OUT.toml]\n"
    "       tycfg check ARCHIVE\n"
    "\n"
    "compile    turns the TOML source of \"menu.cfg\" (a file with\n"
    "           [[sections]]) or of a section (a title and [[articles]])\n"
    "           into the binary file the reader loads; refuses what check\n"
    "           would reject\n"
    "decompile  turns a binary file back into TOML source (to standard\n"
    "           output without OUT.toml); compiling that source gives back\n"
    "           the same bytes\n"
    "check      loads ARCHIVE as the reader does and reports every problem\n"
    "           that would stop the reader or show something broken\n"
    "\n"
    "'-' names standard input or output. Exit status: 0 (warnings only),\n"
    "1 (an error in an input), 2 (a usage error).\n";

// Reading limit for inputs: a configuration file is a resource (at most
// 64 KB); a source a little more; an archive at most 1 MB.
const uint64_t c_source_limit = 1u << 20;
const uint64_t c_archive_limit = 64u << 20;

class cli {
public:
  cli(std::istream& in, std::ostream& out, std::ostream& err)
      : m_in(in), m_out(out), m_err(err) {}

  int usage_error(const std::string& message) {
    m_err << "tycfg: " << message << "\nTry 'tycfg --help'.\n";
    return 2;
  }
  int fail(const std::string& file, const std::string& message) {
    m_err << "tycfg: " << file << ": " << message << "\n";
    return 1;
  }

  bool read(const std::string& path, uint64_t limit, bytes_t* out) {
    if (path == "-") {
      out->assign(std::istreambuf_iterator<char>(m_in),
                  std::istreambuf_iterator<char>());
      if (out->size() > limit) {
        fail("-", "standard input is too large");
        return false;
      }
      return true;
    }
    std::string error;
    if (!tool_io::try_read_file(path, limit, out, &error)) {
      fail(path, error);
      return false;
    }
    return true;
  }

  bool write(const std::string& path, const bytes_t& bytes) {
    if (path == "-") {
      m_out.write(reinterpret_cast<const char*>(bytes.data()),
                  (std::streamsize)bytes.size());
      m_out.flush();
      if (!m_out) {
        fail("-", "cannot write to standard output");
        return false;
      }
      return true;
    }
    std::string error;
    if (!tool_io::try_write_file_atomic(path, bytes, &error)) {
      fail(path, error);
      return false;
    }
    return true;
  }

  // Prints the findings; true when there is no error among them.
  bool print(const report& r) {
    m_err << r.format();
    return !r.has_errors();
  }

  int compile(const std::string& in_path, const std::string& out_path) {
    bytes_t text;
    if (!read(in_path, c_source_limit, &text))
      return 1;
    report r;
    r.file = in_path == "-" ? "<stdin>" : in_path;
    source s;
    if (!try_parse_toml(std::string(text.begin(), text.end()), &s, &r)) {
      print(r);
      return 1;
    }
    if (s.kind == kind_menu)
      lint(s.menu, &r);
    else
      lint(s.section, &r);
    if (!print(r))
      return 1;
    return write(out_path,
                 s.kind == kind_menu ? encode(s.menu) : encode(s.section))
               ? 0
               : 1;
  }

  int decompile(const std::string& in_path, const std::string& out_path) {
    bytes_t bytes;
    if (!read(in_path, c_source_limit, &bytes))
      return 1;
    report r;
    r.file = in_path == "-" ? "<stdin>" : in_path;
    source s;
    std::string text;
    if (!try_decode(bytes, &s, &r) || !try_write_toml(s, &text, &r)) {
      print(r);
      return 1;
    }
    // What compile would refuse is said, but the source is still written:
    // it is how an editor mends the file.
    report lint_r;
    lint_r.file = r.file;
    if (s.kind == kind_menu)
      lint(s.menu, &lint_r);
    else
      lint(s.section, &lint_r);
    for (auto& d : lint_r.items)
      d.error = false;
    print(lint_r);
    return write(out_path, bytes_t(text.begin(), text.end())) ? 0 : 1;
  }

  int check(const std::string& archive) {
    bytes_t bytes;
    if (!read(archive, c_archive_limit, &bytes))
      return 1;
    check_result result =
        check_archive(bytes, archive == "-" ? "<stdin>" : archive);
    m_err << result.format();
    return result.has_errors() ? 1 : 0;
  }

  int run(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    bool options_end = false;
    for (const std::string& arg : args) {
      if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
        operands.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg == "-h" || arg == "--help") {
        m_out << c_usage;
        return m_out.flush() ? 0 : 1;
      } else if (arg == "--version") {
        m_out << c_version;
        return m_out.flush() ? 0 : 1;
      } else {
        return usage_error("unknown option '" + arg + "'");
      }
    }
    if (operands.empty())
      return usage_error("no command given");
    const std::string command = operands[0];
    operands.erase(operands.begin());
    if (command == "compile") {
      if (operands.size() != 2)
        return usage_error("compile needs IN.toml and OUT.cfg");
      return compile(operands[0], operands[1]);
    }
    if (command == "decompile") {
      if (operands.empty() || operands.size() > 2)
        return usage_error("decompile needs IN.cfg and at most OUT.toml");
      return decompile(operands[0], operands.size() == 2 ? operands[1] : "-");
    }
    if (command == "check") {
      if (operands.size() != 1)
        return usage_error("check needs one ARCHIVE");
      return check(operands[0]);
    }
    return usage_error("unknown command '" + command + "'");
  }

private:
  std::istream& m_in;
  std::ostream& m_out;
  std::ostream& m_err;
};

} // namespace

int tycfg_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
  return cli(in, out, err).run(args);
}

} // namespace tycfg
