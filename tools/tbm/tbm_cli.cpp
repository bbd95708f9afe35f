/*
 * Runs the tbm command line: convert, info, render and export. c_tool ties each command name to a
 * picture_job method, and job wraps that method so that a run builds its own picture_job. The
 * constructor turns the options into settings and refuses bad ones before an input is read. The
 * methods then load a picture, collect its warnings and write a result or a report. Faults in the
 * command line are thrown as usage_error, while a picture that cannot be encoded raises
 * tool_error, which info catches file by file.
 */
#include "tbm/tbm_cli.h"

#include <algorithm>
#include <cstdio>

#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "common/tool_text.h"
#include "picture/import.h"
#include "picture/render.h"
#include "picture/tbm_codec.h"
#include "picture/transparency.h"
#include "picture/xbin_export.h"

namespace tbm_tool {

using namespace tool_picture;

namespace {

// The limits in this text are typed by hand: 1 to 16 for --scale is also in settings_of, and 35,
// 20 and 20 are the c_sauce sizes that c_credit_options uses. Change them together.
const char c_usage[] =
    "usage: tbm convert IN OUT.tbm [--plain|--xbin] [--transparent SPEC]\n"
    "                   [--sauce TITLE,AUTHOR,GROUP] [--title T] [--author A]\n"
    "                   [--group G]\n"
    "       tbm info FILE...\n"
    "       tbm render IN OUT.png [--scale N] [--alpha] [--aspect ASPECT]\n"
    "       tbm export IN OUT.xb\n"
    "       tbm --help | --version\n"
    "Every command also takes --format FMT, --width N, --lossy and -q.\n"
    "\n"
    "IN is XBin, ANSI, BIN, text (code page 437 or UTF-8), TBM, PCBoard,\n"
    "  ArtWorx (.adf), iCE Draw (.idf) or TundraDraw (.tnd), told apart by\n"
    "  content, then by the name's extension. Input that is plainly not\n"
    "  text (NUL bytes, control characters, a known binary signature) is\n"
    "  refused unless --format text says so. Colours of a picture's own\n"
    "  palette become the nearest of the 16 PC colours; its own font is\n"
    "  dropped.\n"
    "'-' as IN or OUT is standard input or output; '--' ends the options.\n"
    "An output may not be the input, nor carry another format's extension.\n"
    "\n"
    "--format FMT: read IN as xbin, ansi, bin, text, tbm, pcboard, adf,\n"
    "  idf or tundra.\n"
    "--plain, --xbin: the TBM layout; without them, compressed unless\n"
    "  plain is smaller.\n"
    "--width N: columns of an ANSI, text, BIN, PCBoard or ArtWorx input\n"
    "  (an error for XBin, TBM, iCE Draw and TundraDraw, whose width is\n"
    "  fixed).\n"
    "--lossy: a character of a text input that code page 437 cannot show\n"
    "  becomes '?' with a warning; without it, it is an error naming its\n"
    "  line and column.\n"
    "--transparent SPEC: cells stored as transparent runs, which the reader\n"
    "  does not draw, so what lies beneath shows through. SPEC is a\n"
    "  comma-separated list of CHAR:ATTR, each two hex digits or * for any;\n"
    "  a cell that matches one of them is transparent. 20:07,*:00 picks grey\n"
    "  spaces and everything black on black.\n"
    "The SAUCE record of IN (title, author, group, date, comments, font and\n"
    "  flags) is kept after the TBM's picture, where the reader does not\n"
    "  look, and after the cells of an exported XBin.\n"
    "--sauce TITLE,AUTHOR,GROUP: sets the three credits (an empty one\n"
    "  clears it); --title, --author and --group set one each and may hold\n"
    "  commas. At most 35, 20 and 20 characters of code page 437, none of\n"
    "  them a control character.\n"
    "--scale N: each pixel N x N (1 to 16).\n"
    "--alpha: transparent cells become transparent pixels; without it they\n"
    "  show as a checkerboard of two greys (#808080 and #C0C0C0) in\n"
    "  squares of 4 pixels, colours the reader never draws.\n"
    "--aspect ASPECT: square (the default) keeps each cell 8 x 14 pixels;\n"
    "  dos stretches the picture as the reader's 4:3 window does, 350 rows\n"
    "  to 480, each row the picture row under its centre.\n"
    "-q, --quiet: errors only: no warnings, no result line.\n"
    "Exit status: 0 done, 1 a file was refused or failed, 2 a usage error.\n";

using tool_cli::tool_error;
using tool_cli::usage_error;

// What the options of a command line ask for.
struct settings {
  // Stays at smallest unless --plain or --xbin is given.
  tbm_layout m_layout = tbm_layout::smallest;
  import_options m_import;
  input_format m_format = input_format::automatic;
  int m_scale = 1;
  bool m_alpha = false;
  pixel_aspect m_aspect = pixel_aspect::square;
  // Credits the command line gives: title, author, group.
  bool m_sets_credit[3] = {false, false, false};
  // Holds the text as typed until parse_credits replaces it with its code page 437 form. It counts
  // only where m_sets_credit is true; an empty text there clears the field.
  std::string m_credit[3];
  // Without this, convert neither looks for cells to clear nor warns that none matched.
  bool m_has_transparent = false;
  std::vector<cell_pattern> m_transparent;
};

// The last value is true for the options whose text is read with line.value, and false for those
// only tested with line.has. Both look an option up by its long name, so -q is found as --quiet.
const std::vector<tool_cli::option_spec> c_options = {
    {nullptr, "--plain", false},      {nullptr, "--xbin", false},
    {nullptr, "--width", true},       {nullptr, "--scale", true},
    {nullptr, "--transparent", true}, {nullptr, "--format", true},
    {nullptr, "--alpha", false},      {"-q", "--quiet", false},
    {nullptr, "--aspect", true},      {nullptr, "--sauce", true},
    {nullptr, "--title", true},       {nullptr, "--author", true},
    {nullptr, "--group", true},       {nullptr, "--lossy", false},
};

// The credit options, in the record's order, with their fields' widths.
const struct {
  // Messages skip the two dashes, so "--title" is shown as "the title"; each name here needs them.
  const char* m_option;
  // Counted in bytes of code page 437, not in bytes of the UTF-8 typed.
  size_t m_size;
} c_credit_options[3] = {{"--title", c_sauce_title_size},
                         {"--author", c_sauce_author_size},
                         {"--group", c_sauce_group_size}};

// The credits given by --sauce, then by --title, --author and --group.
void parse_credits(const tool_cli::command_line& line, settings* c) {
  // Taken first, so a single option wins wherever it stands on the line: --sauce A,B,C with
  // --title "X, Y" gives title "X, Y", author B and group C.
  if (const std::string* v = line.value("--sauce")) {
    // Begins with one empty part and each comma opens another, so empty texts survive: "A,,C" has
    // three parts and clears the author.
    std::vector<std::string> parts(1);
    for (char ch : *v)
      if (ch == ',')
        parts.emplace_back();
      else
        parts.back() += ch;
    // Catches too few commas as well as too many: "A,B" makes two parts, "A,B,C,D" four.
    if (parts.size() != 3)
      throw usage_error{"--sauce takes TITLE,AUTHOR,GROUP, three texts with "
                        "two commas, not '" +
                        *v +
                        "' (--title, --author and --group take texts "
                        "holding commas)"};
    for (int i = 0; i < 3; ++i) {
      c->m_sets_credit[i] = true;
      c->m_credit[i] = parts[size_t(i)];
    }
  }
  for (int i = 0; i < 3; ++i)
    if (const std::string* v = line.value(c_credit_options[i].m_option)) {
      c->m_sets_credit[i] = true;
      c->m_credit[i] = *v;
    }
  // Checks the credits only after both sources are merged, so a --sauce text that a single option
  // replaced is never looked at.
  for (int i = 0; i < 3; ++i) {
    if (!c->m_sets_credit[i])
      continue;
    std::string cp437, why;
    // Shown with its control characters escaped: a credit is echoed to a
    // terminal.
    const std::string named =
        std::string("the ") + (c_credit_options[i].m_option + 2) + " '" +
        tool_text::escaped_controls(c->m_credit[i]) + "' ";
    // Converted before it is measured, because the field's width is in stored bytes: 35 letters
    // "é" are 70 bytes of UTF-8 but fill a title exactly.
    if (!tool_text::try_utf8_to_cp437(c->m_credit[i], &cp437, &why))
      throw usage_error{named + why};
    // A newline, an end-of-file mark or an escape in a record's text
    // would reach whatever shows it as a command.
    for (unsigned char ch : c->m_credit[i])
      if (ch < 0x20 || ch == 0x7F)
        throw usage_error{named + "holds the control character " +
                          tool_cli::format("U+%04X", ch) +
                          "; SAUCE texts are printable characters"};
    if (cp437.size() > c_credit_options[i].m_size)
      throw usage_error{named + "is longer than the " +
                        std::to_string(c_credit_options[i].m_size) +
                        " characters SAUCE holds"};
    // From here on the text is in the record's own encoding, so convert can copy it into the SAUCE
    // record unchanged.
    c->m_credit[i] = cp437;
  }
}

// Takes a decimal number that fills the whole text and lies from lo to hi. "80x" is refused
// because stol uses 2 of its 3 characters; "+80" passes as 80. The callers' lo of 1 also matters
// for empty text, as the next comment tells.
int parse_number(const std::string& option, const std::string& text, int lo,
                 int hi) {
  size_t used = 0;
  // Below every caller's lo. For an empty text stol throws and used equals the size, both 0, so
  // only this value makes the check refuse it.
  long v = -1;
  try {
    v = std::stol(text, &used, 10);
  } catch (...) {
    // A number too large for long ends here too; its text is not empty, so used no longer equals
    // the size and it is refused.
    used = 0;
  }
  if (used != text.size() || v < lo || v > hi)
    throw usage_error{option + " takes a number from " + std::to_string(lo) +
                      " to " + std::to_string(hi) + ", not '" + text + "'"};
  // The cast loses nothing, since v now lies between two int bounds.
  return int(v);
}

// What each command writes, by the extensions its output may carry: a
// picture format's own, or PNG's.
struct output_kind {
  // Must equal the command's name in c_tool, or check_output_name finds no row and lets every
  // extension through.
  const char* m_command;
  const char* m_format;
  // The first one is what the error message suggests, so the list may not be empty.
  std::vector<std::string> m_extensions;
};
// info has no row, as it writes no output file.
const output_kind c_outputs[] = {
    {"convert", row_of(input_format::tbm)->m_name,
     row_of(input_format::tbm)->m_extensions},
    {"render", "PNG", {"png"}},
    {"export", row_of(input_format::xbin)->m_name,
     row_of(input_format::xbin)->m_extensions},
};

// Extensions that name a format, for refusing "convert x.ans out.png": the
// pictures', then those of the other files an issue holds.
const char* format_of_extension(const std::string& ext) {
  if (const format_row* row = row_of_extension(ext))
    return row->m_name;
  static const struct {
    const char* m_ext;
    const char* m_format;
  } c_others[] = {{"png", "PNG"},   {"tya", "TYAR"}, {"jpg", "JPEG"},
                  {"jpeg", "JPEG"}, {"gif", "GIF"},  {"cfg", "configuration"}};
  for (const auto& k : c_others)
    if (ext == k.m_ext)
      return k.m_format;
  // Null means the extension names no known format, which check_output_name accepts as an output
  // name.
  return nullptr;
}

// Refuses an output whose extension belongs to a format the command does not write. For "render
// x.ans out.jpg", jpg names a format but render lists only png, so it is a usage error. Standard
// output has no name to check, and an extension that names nothing passes.
void check_output_name(const std::string& command, const std::string& path) {
  if (tool_cli::is_stream(path))
    return;
  std::string ext = lower_extension(path);
  const char* named = format_of_extension(ext);
  for (const output_kind& k : c_outputs) {
    if (command != k.m_command || !named)
      continue;
    for (const std::string& e : k.m_extensions)
      if (e == ext)
        return;
    throw usage_error{path + ": " + command + " writes " + k.m_format +
                      ", not " + named + "; name the output ." +
                      k.m_extensions[0]};
  }
}

// Gathers and checks all options in one pass, before a file is opened. It relies on the operand
// counts in c_tool, since it reads the second operand of every command but info.
settings settings_of(const tool_cli::command_line& line) {
  settings c;
  if (line.has("--plain") && line.has("--xbin"))
    throw usage_error{"give only one of --plain and --xbin"};
  if (line.has("--plain"))
    c.m_layout = tbm_layout::plain;
  if (line.has("--xbin"))
    c.m_layout = tbm_layout::xbin;
  // The upper bound is the widest side the TBM encoder accepts.
  if (const std::string* v = line.value("--width"))
    c.m_import.m_width = parse_number("--width", *v, 1, 16383);
  c.m_import.m_lossy = line.has("--lossy");
  if (const std::string* v = line.value("--scale"))
    c.m_scale = parse_number("--scale", *v, 1, 16);
  // The format is written straight into c; when the name is unknown the throw discards c with it.
  if (const std::string* v = line.value("--format"))
    if (!try_parse_format(*v, &c.m_format))
      throw usage_error{"--format takes " + format_options_text() + ", not '" +
                        tool_text::escaped_controls(*v) + "'"};
  c.m_alpha = line.has("--alpha");
  if (const std::string* v = line.value("--aspect"))
    c.m_aspect = parse_aspect(*v);
  parse_credits(line, &c);
  if (const std::string* v = line.value("--transparent")) {
    c.m_has_transparent = true;
    // The parser reports a tool_error, as for a bad file, but here the fault is in the command
    // line, so it is rethrown as a usage error, for exit status 2 instead of 1.
    try {
      c.m_transparent = parse_transparent_spec(*v);
    } catch (const tool_error& e) {
      throw usage_error{e.what()};
    }
  }
  // The operands of info are all inputs, with no output name to check. A second '-' would find
  // standard input already used up.
  if (line.m_command == "info") {
    if (std::count(line.m_operands.begin(), line.m_operands.end(), "-") > 1)
      throw usage_error{"standard input ('-') can be read only once"};
  } else {
    check_output_name(line.m_command, line.m_operands[1]);
  }
  return c;
}

// How the colour of bit 7 is read, said the same way by every command.
std::string colour_note(const picture& p) {
  return p.m_ice_colors ? ", iCE colours" : "";
}

// One command's work on its files.
class picture_job {
public:
  // m_c is declared first, so settings_of runs before the other members are set and a bad option
  // stops the job there. m_files and m_context are references, so the line and the context must
  // outlive the job.
  picture_job(const tool_cli::command_line& line,
              tool_cli::tool_context& context)
      : m_c(settings_of(line)), m_files(line.m_operands), m_context(context),
        m_out(context.out()), m_quiet(line.has("--quiet")) {
    context.set_quiet(m_quiet);
    // Only the commands with an output have a second operand that is written to; for info,
    // m_files[1] may not exist or is one more input.
    if (line.m_command != "info")
      tool_cli::refuse_output_over_input(m_files[1], {m_files[0]});
  }

  void convert();
  void info();
  void render();
  void export_xbin();

private:
  // Reads and imports one file and notes its sizes for the report. Both sizes are overwritten by
  // the next call, so info_of has to run before another file is loaded. An option that does not
  // suit the input, such as --width for an XBin, comes back as option_error and leaves as a usage
  // error naming the file.
  picture load(const std::string& path) {
    std::vector<uint8_t> bytes = m_context.read_input(path);
    m_input_size = bytes.size();
    try {
      picture p = import_picture(path, bytes, m_c.m_import, m_c.m_format);
      // A SAUCE record behind a TBM would spoil its compression ratio, so only the chunk counts.
      // Only the first three letters are compared, so a format name that goes on after "TBM" still
      // matches.
      m_picture_size = p.m_format.compare(0, 3, "TBM") == 0
                           ? tbm_chunk_size(bytes.data(), bytes.size())
                           : bytes.size();
      return p;
    } catch (const option_error& e) {
      throw usage_error{m_context.current() + ": " + e.what()};
    }
  }

  void warn(const std::string& path, const picture& p) {
    for (const std::string& w : p.m_warnings)
      m_context.warning(path, w);
  }

  // Whether a command's result line is printed: not under -q, which means
  // errors only, nor where standard output carries the data.
  bool reports() const { return !m_quiet && !m_context.out_holds_data(); }

  void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    m_context.write_output(path, bytes);
  }

  void info_of(const std::string& in, picture& p);
  void sauce_info(const sauce_record& s);

  const settings m_c;
  const std::vector<std::string>& m_files;
  tool_cli::tool_context& m_context;
  std::ostream& m_out;
  const bool m_quiet;
  // The whole input as read, with any SAUCE record.
  size_t m_input_size = 0;
  size_t m_picture_size = 0; // of a TBM, its chunk alone
  // Reports started so far, which tells info whether a blank line is due.
  size_t m_reported = 0;
};

// Clears cells, encodes, then adds the credits and the record, and writes the file last, so a
// picture that cannot be encoded leaves the output untouched. The credits may wait until after
// encoding because the SAUCE record lies behind the chunk and is no part of it.
void picture_job::convert() {
  const std::string& in = m_files[0];
  picture p = load(in);
  if (m_c.m_has_transparent) {
    size_t n = make_transparent(&p, m_c.m_transparent);
    // Only a warning: the picture is still converted, with its cells as they were.
    if (n == 0)
      p.m_warnings.push_back("--transparent matches no cell");
  }
  // Comes after the clearing, so it is given the cells as they will be stored; the warnings are
  // then out even if encoding fails.
  add_display_warnings(&p);
  warn(in, p);
  std::vector<uint8_t> tbm = encode_tbm(p, m_c.m_layout);
  // Kept before the record is appended, so the result line can show both parts. Without comments
  // the SAUCE part is 129 bytes, the end-of-file mark and the 128-byte record.
  const size_t chunk_size = tbm.size();
  std::string* credits[3] = {&p.m_sauce.m_title, &p.m_sauce.m_author,
                             &p.m_sauce.m_group};
  for (int i = 0; i < 3; ++i)
    if (m_c.m_sets_credit[i]) {
      // A credit creates the record when the input had none; without this append_tbm_sauce would
      // write nothing.
      p.m_sauce.m_present = true;
      *credits[i] = m_c.m_credit[i];
    }
  // Has to follow the loop above, or the new credits would be missing from the file.
  append_tbm_sauce(p, &tbm);
  save(m_files[1], tbm);
  if (reports())
    m_out << m_files[1] << ": " << p.m_width << " x " << p.m_height << " cells"
          << colour_note(p) << ", "
          << (tbm_is_plain(tbm.data()) ? "plain" : "compressed") << ", "
          << chunk_size << " bytes (plain " << plain_tbm_size(p) << ")"
          << (p.m_sauce.m_present
                  ? ", SAUCE " + std::to_string(tbm.size() - chunk_size)
                  : std::string())
          << "\n";
}

// One report per file, a blank line between; a file that fails is
// reported and the others still are.
void picture_job::info() {
  for (size_t i = 0; i < m_files.size(); ++i) {
    const std::string& in = m_files[i];
    try {
      picture p = load(in);
      // Counted only once a file has loaded: if the first of three fails, the single blank line
      // falls between the second and the third.
      if (m_reported++ > 0)
        m_out << "\n";
      info_of(tool_cli::shown_input(in), p);
    } catch (const tool_error& e) {
      // Caught inside the loop, so the next file still gets its turn.
      m_context.error(e);
    }
  }
}

// Writes the report on the file loaded last, whose sizes it takes from m_input_size and
// m_picture_size. The picture is not const because the display warnings are added to it.
void picture_job::info_of(const std::string& in, picture& p) {
  add_display_warnings(&p);
  m_out << "file:        " << in << "\n"
        << "format:      " << p.m_format << colour_note(p) << "\n"
        << "size:        " << p.m_width << " x " << p.m_height << " cells\n"
        << "bytes:       " << m_input_size << "\n";
  char ratio[64];
  size_t plain = plain_tbm_size(p);
  // A TBM is measured as it is, without encoding it again: for 80 x 25 cells plain takes 4014
  // bytes, so a chunk of 2007 shows 0.500.
  if (p.m_format.compare(0, 3, "TBM") == 0) {
    snprintf(ratio, sizeof ratio, "%.3f", double(m_picture_size) / plain);
    m_out << "compression: " << ratio << " of plain (" << plain << " bytes)\n";
  } else {
    // Encoded only to learn the size; nothing is saved. A picture too large for a TBM is a normal
    // finding here, so the reason becomes a line of the report and the rest still follows.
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
  sauce_info(p.m_sauce);
  // Part of the report itself, so they go to m_out and not through warn, and --quiet does not
  // remove them.
  for (const std::string& w : p.m_warnings)
    m_out << "warning:     " << w << "\n";
}

// Every field of the record, texts as UTF-8.
void picture_job::sauce_info(const sauce_record& s) {
  if (!s.m_present) {
    m_out << "sauce:       none\n";
    return;
  }
  // The record keeps its texts in code page 437, which a UTF-8 terminal would garble.
  auto text = [](const std::string& t) {
    return tool_text::cp437_text_to_utf8(t);
  };
  m_out << tool_cli::format(
               "sauce:       data type %u, file type %u, tinfo %u %u %u %u, "
               "file size %u\n",
               s.m_data_type, s.m_file_type, s.m_tinfo[0], s.m_tinfo[1],
               s.m_tinfo[2], s.m_tinfo[3], s.m_file_size)
        << "title:       " << text(s.m_title) << "\n"
        << "author:      " << text(s.m_author) << "\n"
        << "group:       " << text(s.m_group) << "\n"
        << "date:        " << text(s.m_date) << "\n";
  for (const std::string& line : s.m_comments)
    m_out << "comment:     " << text(line) << "\n";
  // Both tables need four entries, because two bits of TFlags select one. For flags 0x13 the
  // report says iCE colours yes, letters "8 pixels" (1) and aspect "square pixels" (2).
  static const char* const c_spacing[4] = {"no preference", "8 pixels",
                                           "9 pixels", "undefined (3)"};
  static const char* const c_aspect[4] = {"no preference",
                                          "stretched to 4:3 (legacy)",
                                          "square pixels", "undefined (3)"};
  m_out << "font:        " << text(s.m_tinfos) << "\n"
        << "iCE colours: " << (s.ice_colors() ? "yes" : "no") << "\n"
        << "letters:     " << c_spacing[s.letter_spacing()] << "\n"
        << "aspect:      " << c_aspect[s.aspect_ratio()] << "\n";
}

// Warnings go out before the drawing starts, so they are seen even when render_picture refuses the
// size. The result line gives the image's pixels, after scaling, not the picture's cells.
void picture_job::render() {
  const std::string& in = m_files[0];
  picture p = load(in);
  add_display_warnings(&p);
  warn(in, p);
  rgb_image image = render_picture(p, m_c.m_scale, m_c.m_alpha, m_c.m_aspect);
  save(m_files[1], encode_png(image));
  if (reports())
    m_out << m_files[1] << ": " << image.m_width << " x " << image.m_height
          << " pixels\n";
}

// Encodes before it warns, unlike convert, because only encode_xbin knows how many clear cells
// were replaced. The byte count in the result line includes a SAUCE record, which encode_xbin
// appends itself.
void picture_job::export_xbin() {
  const std::string& in = m_files[0];
  picture p = load(in);
  size_t clear = 0;
  std::vector<uint8_t> xb = encode_xbin(p, &clear);
  if (clear > 0)
    p.m_warnings.push_back(
        count_of(clear, "transparent cell", "transparent cells") +
        " written as black NUL cells; XBin has no transparency");
  warn(in, p);
  save(m_files[1], xb);
  if (reports())
    m_out << m_files[1] << ": " << p.m_width << " x " << p.m_height
          << " cells, " << xb.size() << " bytes\n";
}

// Runs one of picture_job's commands.
tool_cli::command_body_t job(void (picture_job::*command)()) {
  return [command](tool_cli::tool_context& context,
                   const tool_cli::command_line& line) {
    // A new job for each run, so no sizes or counts carry over, and it ends before the line and
    // context it refers to.
    picture_job j(line, context);
    (j.*command)();
    // Failures do not pass through this value: they leave as exceptions or, in info, through
    // m_context.error.
    return 0;
  };
}

// The two numbers after the operand text bound how many operands a command takes. Convert, render
// and export need exactly 2, because picture_job reads m_files[0] and m_files[1] unchecked. A new
// option has to be added to c_options and to the list of each command that takes it.
const tool_cli::tool_spec c_tool = {
    "tbm",
    c_usage,
    c_options,
    {
        {"convert",
         "IN OUT.tbm",
         2,
         2,
         {"--width", "--format", "--quiet", "--lossy", "--plain", "--xbin",
          "--transparent", "--sauce", "--title", "--author", "--group"},
         job(&picture_job::convert),
         "turns art into a TBM picture"},
        {"info",
         "FILE...",
         1,
         tool_cli::c_any,
         {"--width", "--format", "--quiet", "--lossy"},
         job(&picture_job::info),
         "describes each picture"},
        {"render",
         "IN OUT.png",
         2,
         2,
         {"--width", "--format", "--quiet", "--lossy", "--scale", "--alpha",
          "--aspect"},
         job(&picture_job::render),
         "draws a picture as PNG"},
        {"export",
         "IN OUT.xb",
         2,
         2,
         {"--width", "--format", "--quiet", "--lossy"},
         job(&picture_job::export_xbin),
         "writes a picture as XBin"},
    }};

} // namespace

} // namespace tbm_tool

// The streams are parameters, so a caller can run the tool on its own buffers instead of the
// process's standard streams. The result is the exit status.
int tbm_main(const std::vector<std::string>& args, std::istream& in,
             std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(tbm_tool::c_tool, args, in, out, err);
}
