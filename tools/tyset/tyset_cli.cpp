/*
 * Takes an article from the command line to a written picture. The tool table sends both commands
 * to one job, which loads the theme, its heading font, the article and last the hyphenation
 * patterns, since theme and article can both name the language. Typesetting then calls back for
 * pictures, and its diagnostics are printed before the result is written as TBM or drawn as PNG.
 * The input paths gathered on the way are what the output path is checked against, so that check
 * has to stay after typesetting.
 */
#include "tyset/tyset_cli.h"

#include <fstream>
#include <memory>

#include "common/inside_root.h"
#include "common/toml_guard.h"
#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "picture/import.h"
#include "picture/render.h"
#include "picture/tbm_codec.h"
#include "tyset/front_matter.h"
#include "tyset/typeset.h"

namespace tyset_tool {

using tool_cli::tool_error;
using tool_cli::usage_error;

namespace {

// Kept by hand beside c_tool: a command or option changed in one has to be changed in the other.
const char c_usage[] =
    "usage: tyset render IN.md OUT.tbm [--theme THEME.toml] [--root DIR]\n"
    "                    [--lossy]\n"
    "       tyset preview IN.md OUT.png [--theme THEME.toml] [--root DIR]\n"
    "                     [--lossy] [--aspect ASPECT]\n"
    "       tyset --help | --version\n"
    "render typesets a Markdown article as one TBM picture for the reader's\n"
    "article viewer; preview draws the same picture as PNG, in the reader's\n"
    "font and palette. Pictures ![caption](FILE) are read relative to the\n"
    "article, in any format tbm convert reads, and must lie inside the\n"
    "article's folder, or inside DIR with --root DIR (the issue's sources):\n"
    "an absolute path, a '..' out of it or a link out of it is an error.\n"
    "A picture without a caption is captioned 'TITLE by AUTHOR / GROUP'\n"
    "from its SAUCE record.\n"
    "'-' as IN or OUT is standard input or output; '--' ends the options.\n"
    "--theme THEME.toml: colours and layout; without it, the built-in look.\n"
    "Typographic characters code page 437 lacks (— – … “ ” ‘ ’) are set as\n"
    "their nearest forms (- ... \" '), with a warning; any other character\n"
    "without a glyph is an error.\n"
    "--lossy: such a character is set as '?', with a warning (as the\n"
    "  theme's lossy = true or the article's front matter lossy: true).\n"
    "--aspect ASPECT: square (the default) or dos, stretched to 4:3 as the\n"
    "  reader's window shows it (see tbm --help).\n";

// The result has no trailing slash: "news/a.md" gives "news", but "/a.md" gives "/", because
// cutting at 0 would leave "". A bare "a.md" gives "", which stands for the working folder.
std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string text_of(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// One article typeset, with everything it reads.
class article_job {
public:
  article_job(const tool_cli::command_line& line,
              tool_cli::tool_context& context)
      : m_line(line), m_context(context) {}

  // Errors collected from the theme or the article go to m_context and end the run with 0 before
  // anything is written; other failures leave as exceptions.
  int run() {
    typeset_options options;
    options.m_lossy = m_line.has("--lossy");
    tool_picture::pixel_aspect aspect = tool_picture::pixel_aspect::square;
    if (const std::string* v = m_line.value("--aspect"))
      aspect = tool_picture::parse_aspect(*v);
    // The overload that collects errors lets one run show every bad key instead of the first. The
    // theme's folder goes along because a relative font path is looked for there.
    if (const std::string* theme_path = m_line.value("--theme")) {
      read_too(*theme_path);
      std::vector<diagnostic> errors;
      options.m_theme = parse_theme(
          text_of(tool_io::read_file(*theme_path, tool_toml::c_toml_size_max)),
          dir_of(*theme_path), &errors);
      for (const diagnostic& d : errors)
        m_context.diagnose(*theme_path, d);
      if (!errors.empty())
        return 0;
    }
    const theme& th = options.m_theme;
    if (!th.m_heading[0].m_font.empty()) {
      read_too(th.m_heading[0].m_font);
      m_font.reset(new figlet_font(figlet_font::parse(
          text_of(tool_io::read_file(th.m_heading[0].m_font)))));
      options.m_heading_font = m_font.get();
    }
    const std::string& in = m_line.m_operands[0];
    std::string markdown =
        text_of(m_context.read_input(in, c_article_size_max));
    // The theme alone turns hyphenation on; the article can only choose the language. Its front
    // matter is read here, ahead of typeset reading it again, because the hyphenator has to be in
    // options by then.
    if (th.m_hyphenate) {
      // The article's own language before its section's.
      std::string language = read_front_matter(markdown).m_language;
      const char* whose = "the article's front matter";
      if (language.empty()) {
        language = th.m_language;
        whose = "the theme";
      }
      std::string patterns = hyphenation_patterns_for(language);
      m_context.set_current(patterns);
      // Tried before the hyphenator opens it, so that the message can say which language is
      // lacking and who asked for it.
      if (!std::ifstream(patterns))
        throw tool_error(
            std::string("no hyphenation patterns for language \"") + language +
            "\", which " + whose +
            " names (Debian packages them as hyphen-LANG: hyphen-en-us, "
            "hyphen-de, hyphen-fr...)");
      m_hyphenator.reset(new hyphenator(patterns));
      options.m_hyphenator = m_hyphenator.get();
    }
    // Pictures are the article's neighbours; from standard input, the
    // working folder's.
    // They may not lie outside the root: contributed Markdown must not
    // pull other files of the machine into the issue.
    std::string base = tool_cli::is_stream(in) ? "" : dir_of(in);
    // The root only limits where pictures may lie; src stays relative to base. For "news/a.md" a
    // picture "../art/x.ans" is refused by default, as the root is "news", but "--root ." allows
    // it.
    const std::string* root_option = m_line.value("--root");
    std::string root = root_option ? *root_option : base;
    m_inputs.push_back(in);
    // Runs inside typeset, so m_inputs is complete only once that returns.
    options.m_load_picture = [this, base, root](const std::string& src,
                                                int width) {
      std::string path, refused;
      if (!tool_paths::try_resolve_inside_root(root, base, src, &path,
                                               &refused))
        throw tool_error(refused);
      m_inputs.push_back(path);
      tool_picture::import_options import;
      import.m_width = width;
      import.m_own_width = true;
      std::vector<uint8_t> bytes = tool_io::read_file(path);
      // The typesetter expects tool_error from this callback, so a width the format does not take
      // is reworded as one, naming the title it came from.
      try {
        return tool_picture::import_picture(path, bytes, import);
      } catch (const tool_picture::option_error& e) {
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
      return 0;

    const std::string& out = m_line.m_operands[1];
    const tool_picture::picture& p = r.m_picture;
    std::vector<uint8_t> bytes;
    std::string report;
    // typeset has encoded the TBM for either command, so preview fails on an article over the
    // limits just as render does. Its PNG is drawn from the cells, not from those bytes.
    if (m_line.m_command == "render") {
      bytes = r.m_tbm;
      report = tool_cli::format("%d x %d cells, %zu bytes", p.m_width,
                                p.m_height, bytes.size());
    } else {
      tool_picture::rgb_image image =
          tool_picture::render_picture(p, 1, false, aspect);
      bytes = tool_picture::encode_png(image);
      report =
          tool_cli::format("%d x %d pixels", image.m_width, image.m_height);
    }
    // The article, its theme, font and pictures all outlive the output.
    tool_cli::refuse_output_over_input(out, m_inputs);
    m_context.write_output(out, bytes);
    // When the picture itself goes to standard output, a report line there would end up in its
    // data.
    if (!m_context.out_holds_data())
      m_context.out() << out << ": " << report << "\n";
    return 0;
  }

private:
  // A file besides the article: errors without a file name are its own.
  void read_too(const std::string& path) {
    // Has to come before the file is read, or a failure in reading it would be put down to the
    // file before.
    m_context.set_current(path);
    m_inputs.push_back(path);
  }

  static std::string where(const std::string& name, const diagnostic& d) {
    return tool_cli::where(name, d.m_line, d.m_column);
  }

  const tool_cli::command_line& m_line;
  tool_cli::tool_context& m_context;
  // These two own what options points to with bare pointers, so they must live until typeset
  // returns.
  std::unique_ptr<figlet_font> m_font;
  std::unique_ptr<hyphenator> m_hyphenator;
  std::vector<std::string> m_inputs; // every file read
};

int run_article(tool_cli::tool_context& context,
                const tool_cli::command_line& line) {
  return article_job(line, context).run();
}

// The flag after an option's name says whether it takes a value. Each command lists the options it
// accepts: --aspect is missing from render, whose output has no pixels to stretch.
const tool_cli::tool_spec c_tool = {
    "tyset",
    c_usage,
    {{nullptr, "--theme", true},
     {nullptr, "--root", true},
     {nullptr, "--aspect", true},
     {nullptr, "--lossy", false}},
    {
        {"render",
         "IN.md OUT.tbm",
         2,
         2,
         {"--theme", "--root", "--lossy"},
         run_article,
         "typesets an article as a TBM picture"},
        {"preview",
         "IN.md OUT.png",
         2,
         2,
         {"--theme", "--root", "--lossy", "--aspect"},
         run_article,
         "draws the typeset article as PNG"},
    }};

} // namespace

} // namespace tyset_tool

int tyset_main(const std::vector<std::string>& args, std::istream& in,
               std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(tyset_tool::c_tool, args, in, out, err);
}
