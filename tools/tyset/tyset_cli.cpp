#include "tyset_cli.h"

#include <memory>

#include "file_io.h"
#include "import.h"
#include "render.h"
#include "tbm_codec.h"
#include "tool_cli.h"
#include "typeset.h"

namespace tyset_tool {

using tbm_tool::tool_error;
using tool_cli::usage_error;

namespace {

const char c_usage[] =
    "usage: tyset render IN.md OUT.tbm [--theme THEME.toml]\n"
    "       tyset preview IN.md OUT.png [--theme THEME.toml]\n"
    "       tyset --help | --version\n"
    "render typesets a Markdown article as one TBM picture for the reader's\n"
    "article viewer; preview draws the same picture as PNG, in the reader's\n"
    "font and palette. Pictures ![caption](FILE) are read relative to the\n"
    "article, in any format tbm convert reads.\n"
    "'-' as IN or OUT is standard input or output; '--' ends the options.\n"
    "--theme THEME.toml: colours and layout; without it, the built-in look.\n";

const std::vector<tool_cli::option_spec> c_options = {
    {nullptr, "--theme", true},
};

struct command_line {
  std::string m_command;
  std::vector<std::string> m_files;
  std::string m_theme;
};

command_line parse(const std::vector<std::string>& args) {
  tool_cli::command_line parsed = tool_cli::parse(args, c_options);
  command_line c;
  if (parsed.m_operands.empty())
    throw usage_error{"no command given"};
  c.m_command = parsed.m_operands[0];
  c.m_files.assign(parsed.m_operands.begin() + 1, parsed.m_operands.end());
  if (c.m_command != "render" && c.m_command != "preview")
    throw usage_error{"unknown command '" + c.m_command + "'"};
  if (c.m_files.size() != 2)
    throw usage_error{c.m_command + " takes two files"};
  if (const std::string* theme = parsed.value("--theme"))
    c.m_theme = *theme;
  return c;
}

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string text_of(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class runner {
public:
  runner(const command_line& c, tool_cli::tool_context& context)
      : m_c(c), m_context(context) {}

  // The file a failure is reported against.
  std::string m_current;

  void run() {
    typeset_options options;
    if (!m_c.m_theme.empty()) {
      m_current = m_c.m_theme;
      m_inputs.push_back(m_current);
      options.m_theme = parse_theme(text_of(tbm_tool::read_file(m_current)),
                                    dir_of(m_current));
    }
    const theme& th = options.m_theme;
    if (!th.m_heading[0].m_font.empty()) {
      m_current = th.m_heading[0].m_font;
      m_inputs.push_back(m_current);
      m_font.reset(new figlet_font(
          figlet_font::parse(text_of(tbm_tool::read_file(m_current)))));
      options.m_heading_font = m_font.get();
    }
    if (th.m_hyphenate) {
      m_current = c_hyphen_dictionary;
      m_hyphenator.reset(new hyphenator());
      options.m_hyphenator = m_hyphenator.get();
    }

    const std::string& in = m_c.m_files[0];
    m_current = in;
    std::string markdown =
        text_of(m_context.read_input(in, c_article_size_max));
    // Pictures are the article's neighbours; from standard input, the
    // working folder's.
    std::string base = tool_cli::is_stream(in) ? "" : dir_of(in);
    m_inputs.push_back(in);
    options.m_load_picture = [this, base](const std::string& src, int width) {
      std::string path = src[0] == '/' || base.empty() ? src : base + "/" + src;
      m_inputs.push_back(path);
      tbm_tool::import_options import;
      import.m_width = width;
      std::vector<uint8_t> bytes = tbm_tool::read_file(path);
      try {
        return tbm_tool::import_picture(path, bytes, import);
      } catch (const tbm_tool::option_error& e) {
        throw tool_error("its title's width=" + std::to_string(width) +
                         " does not apply (" + e.what() + ")");
      }
    };

    typeset_result r = typeset(markdown, options);
    std::string name = tool_cli::is_stream(in) ? "standard input" : in;
    for (const diagnostic& d : r.m_warnings)
      m_context.warning(where(name, d), d.m_message);
    for (const diagnostic& d : r.m_errors)
      m_context.error(where(name, d), d.m_message);
    if (!r.m_errors.empty())
      return;

    const std::string& out = m_c.m_files[1];
    const tbm_tool::picture& p = r.m_picture;
    std::vector<uint8_t> bytes;
    std::string report;
    if (m_c.m_command == "render") {
      bytes = r.m_tbm;
      report = tool_cli::format("%d x %d cells, %zu bytes", p.m_width,
                                p.m_height, bytes.size());
    } else {
      tbm_tool::rgb_image image = tbm_tool::render_picture(p, 1);
      bytes = tbm_tool::encode_png(image);
      report =
          tool_cli::format("%d x %d pixels", image.m_width, image.m_height);
    }
    m_current = out;
    // The article, its theme, font and pictures all outlive the output.
    tool_cli::refuse_output_over_input(out, m_inputs);
    m_context.write_output(out, bytes);
    if (!m_context.out_holds_data())
      m_context.out() << out << ": " << report << "\n";
  }

private:
  // "FILE:LINE:COLUMN", as far as the place is known.
  static std::string where(const std::string& name, const diagnostic& d) {
    std::string s = name;
    if (d.m_line > 0)
      s += ":" + std::to_string(d.m_line);
    if (d.m_column > 0)
      s += ":" + std::to_string(d.m_column);
    return s;
  }

  const command_line& m_c;
  tool_cli::tool_context& m_context;
  std::unique_ptr<figlet_font> m_font;
  std::unique_ptr<hyphenator> m_hyphenator;
  std::vector<std::string> m_inputs; // every file read
};

} // namespace

int tyset_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
  return tool_cli::run_tool("tyset", c_usage, args, in, out, err,
                            [](tool_cli::tool_context& context,
                               const std::vector<std::string>& given) {
                              command_line c = parse(given);
                              runner r(c, context);
                              tbm_tool::run_reporting_file(&r.m_current,
                                                           [&] { r.run(); });
                              return 0;
                            });
}

} // namespace tyset_tool
