/*
 * Runs the four tbm commands: convert, info, render and export. tbm_main hands the arguments to
 * run_tool, whose callback parses them into a command_line and gives that to a runner. Each
 * command loads one input as a picture, collects warnings on it, and then either writes an encoded
 * file or prints a report. The runner keeps the path being worked on in m_current, so that a
 * failure can be tied to the right file.
 */
#include "cli.h"

#include <cstdio>

#include "cp437.h"
#include "file_io.h"
#include "import.h"
#include "render.h"
#include "tbm_codec.h"
#include "tool_cli.h"
#include "transparency.h"
#include "xbin_export.h"

namespace tbm_tool {

namespace {

// The number ranges and the options each command accepts are enforced in parse(), so a change
// there may need one here too.
const char c_usage[] =
    "usage: tbm convert IN OUT.tbm [--plain|--xbin] [--width N] "
    "[--transparent SPEC]\n"
    "       tbm info FILE [--width N]\n"
    "       tbm render IN OUT.png [--scale N] [--width N]\n"
    "       tbm export IN OUT.xb [--width N]\n"
    "       tbm --help | --version\n"
    "IN is XBin, ANSI, BIN, text (code page 437 or UTF-8) or TBM.\n"
    "'-' as IN or OUT is standard input or output; '--' ends the options.\n"
    "--plain, --xbin: the TBM layout; without them, compressed unless\n"
    "  plain is smaller.\n"
    "--width N: columns of an ANSI, text or BIN input.\n"
    "--transparent SPEC: cells stored as transparent runs, which the reader\n"
    "  does not draw, so what lies beneath shows through. SPEC is a\n"
    "  comma-separated list of CHAR:ATTR, each two hex digits or * for any;\n"
    "  a cell that matches one of them is transparent. 20:07,*:00 picks grey\n"
    "  spaces and everything black on black.\n";

using tool_cli::usage_error;

struct command_line {
  std::string m_command;
  std::vector<std::string> m_files;
  tbm_layout m_layout = tbm_layout::smallest;
  import_options m_import;
  int m_scale = 1;
  // Kept apart from the text so that an empty SPEC still reaches the parser and is refused,
  // instead of passing for an option that was not given.
  bool m_has_transparent = false;
  std::string m_transparent;
};

// The flag says whether the option takes a value. This is the union for all commands; parse()
// narrows it for each one.
const std::vector<tool_cli::option_spec> c_options = {
    {nullptr, "--plain", false},      {nullptr, "--xbin", false},
    {nullptr, "--width", true},       {nullptr, "--scale", true},
    {nullptr, "--transparent", true},
};

// Accepts text only if stol consumed all of it: "12x" stops after 2 of 3 characters and is
// refused. Both a non-number and an overflowing one throw, which resets used to 0. For empty text
// that equals the size, so it is the initial -1 that fails the range, and lo must therefore not be
// negative.
int parse_number(const std::string& option, const std::string& text, int lo,
                 int hi) {
  size_t used = 0;
  long v = -1;
  try {
    v = std::stol(text, &used, 10);
  } catch (...) {
    used = 0;
  }
  if (used != text.size() || v < lo || v > hi)
    throw usage_error{option + " takes a number from " + std::to_string(lo) +
                      " to " + std::to_string(hi) + ", not '" + text + "'"};
  return int(v);
}

command_line parse(const std::vector<std::string>& args) {
  tool_cli::command_line parsed = tool_cli::parse(args, c_options);
  command_line c;
  // Also guards the lines below, which take the first operand and step past it.
  if (parsed.m_operands.empty())
    throw usage_error{"no command given"};
  c.m_command = parsed.m_operands[0];
  c.m_files.assign(parsed.m_operands.begin() + 1, parsed.m_operands.end());
  bool known = c.m_command == "convert" || c.m_command == "info" ||
               c.m_command == "render" || c.m_command == "export";
  if (!known)
    throw usage_error{"unknown command '" + c.m_command + "'"};
  // Options are checked against the command before their values are read, so --scale with convert
  // is reported as misplaced, whatever its value.
  if (c.m_command == "convert")
    parsed.allow_only({"--plain", "--xbin", "--width", "--transparent"},
                      "convert");
  else if (c.m_command == "render")
    parsed.allow_only({"--width", "--scale"}, "render");
  else
    parsed.allow_only({"--width"}, c.m_command);
  if (parsed.has("--plain") && parsed.has("--xbin"))
    throw usage_error{"give only one of --plain and --xbin"};
  if (parsed.has("--plain"))
    c.m_layout = tbm_layout::plain;
  if (parsed.has("--xbin"))
    c.m_layout = tbm_layout::xbin;
  // The upper end matches the widest picture encode_tbm accepts. Without the option, m_width keeps
  // the default from import_options.
  if (const std::string* v = parsed.value("--width"))
    c.m_import.m_width = parse_number("--width", *v, 1, 16383);
  if (const std::string* v = parsed.value("--scale"))
    c.m_scale = parse_number("--scale", *v, 1, 16);
  if (const std::string* v = parsed.value("--transparent")) {
    c.m_has_transparent = true;
    c.m_transparent = *v;
  }
  // info prints its report and needs no output path; the others take an input and an output.
  size_t want = c.m_command == "info" ? 1 : 2;
  if (c.m_files.size() != want)
    throw usage_error{c.m_command + " takes " +
                      (want == 1 ? std::string("one file") : "two files")};
  return c;
}

// What the reader's window cannot show of these cells, one line each.
void add_display_warnings(picture* p) {
  size_t n = p->bit7_count();
  if (n == 0)
    return;
  if (p->m_ice_colors)
    p->m_warnings.push_back(count_of(n, "cell has a bright background",
                                     "cells have bright "
                                     "backgrounds") +
                            " (iCE colours); the reader shows the dark one");
  else
    p->m_warnings.push_back(count_of(n, "cell blinks", "cells blink") +
                            "; the reader shows them steadily");
}

// Carries out one parsed command. It holds references to the command line and the context, so both
// must outlive it.
class runner {
public:
  runner(const command_line& c, tool_cli::tool_context& context)
      : m_c(c), m_context(context), m_out(context.out()) {}

  void run() {
    if (m_c.m_command == "convert")
      convert();
    else if (m_c.m_command == "info")
      info();
    else if (m_c.m_command == "render")
      render();
    else
      export_xbin();
  }

  // The file a failure is reported against.
  std::string m_current;

private:
  // The path is noted before reading, so a failed read or import names this file. It stays current
  // until save() replaces it, which means an encoding error is also reported against the input.
  picture load(const std::string& path) {
    m_current = path;
    std::vector<uint8_t> bytes = m_context.read_input(path);
    // info needs the size of the file as read, which the picture does not carry.
    m_input_size = bytes.size();
    return import_picture(path, bytes, m_c.m_import);
  }

  void warn(const std::string& path, const picture& p) {
    for (const std::string& w : p.m_warnings)
      m_context.warning(path, w);
  }

  void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    m_current = path;
    m_context.write_output(path, bytes);
  }

  void convert() {
    const std::string& in = m_c.m_files[0];
    picture p = load(in);
    if (m_c.m_has_transparent) {
      // Clearing comes before the display warnings and the encoding, so both see the cells as they
      // will be stored. A malformed SPEC is therefore noticed only after the input has been read.
      size_t n =
          make_transparent(&p, parse_transparent_spec(m_c.m_transparent));
      if (n == 0)
        p.m_warnings.push_back("--transparent matches no cell");
    }
    add_display_warnings(&p);
    // Warnings go out before encoding, so they are shown even if encode_tbm then refuses the
    // picture.
    warn(in, p);
    std::vector<uint8_t> tbm = encode_tbm(p, m_c.m_layout);
    save(m_c.m_files[1], tbm);
    // The summary shares standard output with the result when OUT is '-', and must then be left
    // out or it would end up among the picture's bytes.
    if (!m_context.out_holds_data())
      m_out << m_c.m_files[1] << ": " << p.m_width << " x " << p.m_height
            << " cells, " << (tbm_is_plain(tbm.data()) ? "plain" : "compressed")
            << ", " << tbm.size() << " bytes (plain " << plain_tbm_size(p)
            << ")\n";
  }

  // Unlike the other commands, this prints the warnings as part of the report instead of sending
  // them through the context.
  void info() {
    const std::string& in = m_c.m_files[0];
    picture p = load(in);
    add_display_warnings(&p);
    m_out << "file:        " << in << "\n"
          << "format:      " << p.m_format
          << (p.m_ice_colors ? ", iCE colours" : "") << "\n"
          << "size:        " << p.m_width << " x " << p.m_height << " cells\n"
          << "bytes:       " << m_input_size << "\n";
    char ratio[64];
    // The yardstick for both ratios, even for a picture that plain could not hold. It includes the
    // headers, so the divisions below never meet zero. A 4000-byte file against a plain size of
    // 8000 prints 0.500.
    size_t plain = plain_tbm_size(p);
    // A TBM input is measured by the size of its file, including anything after the chunk; other
    // formats are encoded on trial to see what they would take.
    if (p.m_format.compare(0, 3, "TBM") == 0) {
      snprintf(ratio, sizeof ratio, "%.3f", double(m_input_size) / plain);
      m_out << "compression: " << ratio << " of plain (" << plain
            << " bytes)\n";
    } else {
      try {
        std::vector<uint8_t> tbm = encode_tbm(p, tbm_layout::smallest);
        snprintf(ratio, sizeof ratio, "%.3f", double(tbm.size()) / plain);
        m_out << "as TBM:      " << tbm.size() << " bytes, " << ratio
              << " of plain (" << plain << " bytes)\n";
      } catch (const tool_error& e) {
        m_out << "as TBM:      not possible: " << e.what() << "\n";
      }
    }
    m_out << "transparent: " << p.clear_count() << " cells\n";
    const sauce_record& s = p.m_sauce;
    if (s.m_present) {
      // These three lines appear even when empty, whereas the date and comments are printed only
      // if the record has them.
      m_out << "title:       " << cp437_text_to_utf8(s.m_title) << "\n"
            << "author:      " << cp437_text_to_utf8(s.m_author) << "\n"
            << "group:       " << cp437_text_to_utf8(s.m_group) << "\n";
      if (!s.m_date.empty())
        m_out << "date:        " << cp437_text_to_utf8(s.m_date) << "\n";
      for (const std::string& line : s.m_comments)
        m_out << "comment:     " << cp437_text_to_utf8(line) << "\n";
    }
    for (const std::string& w : p.m_warnings)
      m_out << "warning:     " << w << "\n";
  }

  void render() {
    const std::string& in = m_c.m_files[0];
    picture p = load(in);
    add_display_warnings(&p);
    warn(in, p);
    // The summary below gives the size of this image in pixels, not the picture's cells.
    rgb_image image = render_picture(p, m_c.m_scale);
    save(m_c.m_files[1], encode_png(image));
    if (!m_context.out_holds_data())
      m_out << m_c.m_files[1] << ": " << image.m_width << " x "
            << image.m_height << " pixels\n";
  }

  void export_xbin() {
    const std::string& in = m_c.m_files[0];
    picture p = load(in);
    size_t clear = 0;
    std::vector<uint8_t> xb = encode_xbin(p, &clear);
    // The count is known only once the cells have been written, so here the warnings come after
    // encoding, though still before the file is saved.
    if (clear > 0)
      p.m_warnings.push_back(
          count_of(clear, "transparent cell", "transparent cells") +
          " written as black NUL cells; XBin has no transparency");
    warn(in, p);
    save(m_c.m_files[1], xb);
    // The byte count covers the whole file, including a SAUCE record if encode_xbin added one.
    if (!m_context.out_holds_data())
      m_out << m_c.m_files[1] << ": " << p.m_width << " x " << p.m_height
            << " cells, " << xb.size() << " bytes\n";
  }

  const command_line& m_c;
  tool_cli::tool_context& m_context;
  std::ostream& m_out;
  size_t m_input_size = 0;
};

} // namespace

int tbm_main(const std::vector<std::string>& args, std::istream& in,
             std::ostream& out, std::ostream& err) {
  return tool_cli::run_tool("tbm", c_usage, args, in, out, err,
                            [](tool_cli::tool_context& context,
                               const std::vector<std::string>& given) {
                              // Declared before the runner, which keeps a reference to it, so it
                              // lives long enough.
                              command_line c = parse(given);
                              runner r(c, context);
                              // m_current is still empty at this point, so its address is passed:
                              // the path is filled in while run() works.
                              tbm_tool::run_reporting_file(&r.m_current,
                                                           [&] { r.run(); });
                              return 0;
                            });
}

} // namespace tbm_tool
