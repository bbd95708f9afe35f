/*
 * Runs the command line: parse() checks the arguments, then a runner reads the theme, the heading
 * font, the hyphenation patterns and the article in that order, has typeset() make the picture and
 * writes it as TBM or PNG. Before each of these files is opened its name goes into m_current,
 * which tyset_main() puts in front of a failure's message. The exit status is 0 on success, 1 when
 * the article or a file fails and 2 for a wrong command line.
 */
#include "cli.h"

#include <iterator>
#include <memory>

#include "file_io.h"
#include "import.h"
#include "render.h"
#include "tbm_codec.h"
#include "typeset.h"

namespace tyset_tool {

using tbm_tool::tool_error;

namespace {

const char c_usage[] =
    "usage: tyset render IN.md OUT.tbm [--theme THEME.toml]\n"
    "       tyset preview IN.md OUT.png [--theme THEME.toml]\n"
    "render typesets a Markdown article as one TBM picture for the reader;\n"
    "preview draws the same picture as PNG, in the reader's font and\n"
    "palette. Pictures ![caption](FILE) are read relative to the article,\n"
    "in any format tbm convert reads. IN may be - for standard input, OUT\n"
    "- for standard output. Without --theme the built-in look is used.\n";

// Kept apart from tool_error so that only a wrong command line prints the usage text and ends with
// status 2.
struct usage_error {
  std::string m_message;
};

struct command_line {
  std::string m_command;
  std::vector<std::string> m_files;
  std::string m_theme;
};

command_line parse(const std::vector<std::string>& args) {
  command_line c;
  if (args.empty())
    throw usage_error{"no command given"};
  c.m_command = args[0];
  if (c.m_command != "render" && c.m_command != "preview")
    throw usage_error{"unknown command '" + c.m_command + "'"};
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "--theme") {
      if (i + 1 >= args.size())
        throw usage_error{"--theme needs a file"};
      // The next argument is taken whatever it looks like, even with a dash in front, and a later
      // --theme replaces an earlier one.
      c.m_theme = args[++i];
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      throw usage_error{"unknown option " + a};
    } else {
      // A lone - arrives here, since an option has more than one character, and so does anything
      // after --.
      c.m_files.push_back(a);
    }
  }
  if (c.m_files.size() != 2)
    throw usage_error{c.m_command + " takes two files"};
  return c;
}

// The part before the last slash: posts/a.md gives posts, /a.md gives /, and a.md gives an empty
// string.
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
  runner(const command_line& c, std::istream& in, std::ostream& out,
         std::ostream& err)
      : m_c(c), m_in(in), m_out(out), m_err(err) {}

  // The file a failure is reported against.
  std::string m_current;

  // Returns false when the article has errors (already reported).
  bool run() {
    typeset_options options;
    if (!m_c.m_theme.empty()) {
      m_current = m_c.m_theme;
      options.m_theme = parse_theme(text_of(tbm_tool::read_file(m_c.m_theme)),
                                    dir_of(m_c.m_theme));
    }
    const theme& th = options.m_theme;
    if (!th.m_heading[0].m_font.empty()) {
      m_current = th.m_heading[0].m_font;
      m_font.reset(new figlet_font(
          figlet_font::parse(text_of(tbm_tool::read_file(m_current)))));
      // The runner owns the font and options gets a bare pointer, so m_font has to stay in place
      // until typeset() has returned.
      options.m_heading_font = m_font.get();
    }
    if (th.m_hyphenate) {
      m_current = c_hyphen_dictionary;
      m_hyphenator.reset(new hyphenator());
      options.m_hyphenator = m_hyphenator.get();
    }

    const std::string& in = m_c.m_files[0];
    m_current = in;
    std::string markdown;
    if (in == "-") {
      markdown.assign(std::istreambuf_iterator<char>(m_in),
                      std::istreambuf_iterator<char>());
      if (m_in.bad())
        throw tool_error("cannot read standard input");
    } else {
      markdown = text_of(tbm_tool::read_file(in));
    }
    std::string base = in == "-" ? "" : dir_of(in);
    // For the article posts/a.md a picture img/x.png is read from posts/img/x.png. A path from the
    // root is used as it is, and an article from standard input has an empty base, so its pictures
    // are found from the current directory.
    options.m_load_picture = [base](const std::string& src) {
      std::string path = src[0] == '/' || base.empty() ? src : base + "/" + src;
      return tbm_tool::import_picture(path, tbm_tool::read_file(path),
                                      tbm_tool::import_options());
    };

    typeset_result r = typeset(markdown, options);
    std::string name = in == "-" ? "(standard input)" : in;
    for (const diagnostic& d : r.m_warnings)
      m_err << "tyset: " << where(name, d) << "warning: " << d.m_message
            << "\n";
    for (const diagnostic& d : r.m_errors)
      m_err << "tyset: " << where(name, d) << d.m_message << "\n";
    // Warnings alone let the run go on; with an error it stops here, before the output file is
    // touched.
    if (!r.m_errors.empty())
      return false;

    const std::string& out = m_c.m_files[1];
    std::vector<uint8_t> bytes;
    std::string what;
    const tbm_tool::picture& p = r.m_picture;
    if (m_c.m_command == "render") {
      bytes = r.m_tbm;
      what = std::to_string(p.m_width) + " x " + std::to_string(p.m_height) +
             " cells, " + std::to_string(bytes.size()) + " bytes";
    } else {
      tbm_tool::rgb_image image = tbm_tool::render_picture(p, 1);
      bytes = tbm_tool::encode_png(image);
      what = std::to_string(image.m_width) + " x " +
             std::to_string(image.m_height) + " pixels";
    }
    m_current = out;
    if (out == "-") {
      m_out.write(reinterpret_cast<const char*>(bytes.data()),
                  std::streamsize(bytes.size()));
    } else {
      tbm_tool::write_file_atomic(out, bytes);
      // Only a named output gets this summary, because with - the picture's own bytes go to the
      // same stream.
      m_out << out << ": " << what << "\n";
    }
    return true;
  }

private:
  static std::string where(const std::string& name, const diagnostic& d) {
    std::string s = name + ":";
    if (d.m_line > 0)
      s += std::to_string(d.m_line) + ":";
    if (d.m_column > 0)
      s += std::to_string(d.m_column) + ":";
    return s + " ";
  }

  // Only a reference, so the command_line in tyset_main() must outlive the runner.
  const command_line& m_c;
  std::istream& m_in;
  std::ostream& m_out;
  std::ostream& m_err;
  std::unique_ptr<figlet_font> m_font;
  std::unique_ptr<hyphenator> m_hyphenator;
};

} // namespace

int tyset_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
  command_line c;
  try {
    c = parse(args);
  } catch (const usage_error& e) {
    err << "tyset: " << e.m_message << "\n" << c_usage;
    return 2;
  }
  runner r(c, in, out, err);
  try {
    if (!r.run())
      return 1;
  } catch (const tool_error& e) {
    err << "tyset: " << r.m_current << ": " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "tyset: " << r.m_current << ": out of memory\n";
    return 1;
  }
  // Buffered output may fail only when it is flushed, so without this check a full disk could
  // still end in status 0.
  if (!out.flush()) {
    err << "tyset: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

} // namespace tyset_tool
