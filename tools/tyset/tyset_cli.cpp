#include "tyset/tyset_cli.h"

#include "common/tool_cli.h"
#include "picture/import.h"
#include "picture/render.h"
#include "tyset/article.h"
#include "tyset/typeset.h"

namespace tyset_tool {

namespace {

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

std::string where(const std::string& name, const diagnostic& d) {
  return tool_cli::where(name, d.m_line, d.m_column);
}

// One article typeset through the library, its findings printed as the
// tool prints them, and the picture written.
int run_article(tool_cli::tool_context& context,
                const tool_cli::command_line& line) {
  tool_picture::pixel_aspect aspect = tool_picture::pixel_aspect::square;
  if (const std::string* v = line.value("--aspect"))
    aspect = tool_picture::parse_aspect(*v);
  const std::string& in = line.m_operands[0];
  article_source source;
  source.m_name = tool_cli::shown_input(in);
  source.m_read = [&] {
    const std::vector<uint8_t> bytes =
        context.read_input(in, c_article_size_max);
    return std::string(bytes.begin(), bytes.end());
  };
  // Pictures are the article's neighbours; from standard input, the
  // working folder's.
  source.m_dir = tool_cli::is_stream(in) ? "" : dir_of(in);
  const std::string* root = line.value("--root");
  source.m_root = root ? *root : source.m_dir;
  if (const std::string* theme = line.value("--theme"))
    source.m_theme = *theme;
  source.m_lossy = line.has("--lossy");

  const article_result r = typeset_article(source);
  for (const diagnostic& d : r.m_theme_findings.m_items)
    context.diagnose(r.m_theme_findings.m_file, d);
  for (const diagnostic& d : r.m_fault.m_items)
    context.error(r.m_fault.m_file, d.m_message);
  for (const diagnostic& d : r.m_findings.m_items)
    if (d.m_error)
      context.error(where(r.m_findings.m_file, d), d.m_message);
    else
      context.warning(where(r.m_findings.m_file, d), d.m_message);
  if (!r.m_ok)
    return 0;

  const std::string& out = line.m_operands[1];
  const tool_picture::picture& p = r.m_picture;
  std::vector<uint8_t> bytes;
  std::string report;
  if (line.m_command == "render") {
    bytes = r.m_tbm;
    report = tool_cli::format("%d x %d cells, %zu bytes", p.m_width, p.m_height,
                              bytes.size());
  } else {
    tool_picture::rgb_image image =
        tool_picture::render_picture(p, 1, false, aspect);
    bytes = tool_picture::encode_png(image);
    report = tool_cli::format("%d x %d pixels", image.m_width, image.m_height);
  }
  // The article, its theme, font and pictures all outlive the output.
  std::vector<std::string> inputs = r.m_inputs;
  inputs.insert(inputs.begin(), in);
  tool_cli::refuse_output_over_input(out, inputs);
  context.write_output(out, bytes);
  if (!context.out_holds_data())
    context.out() << out << ": " << report << "\n";
  return 0;
}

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
